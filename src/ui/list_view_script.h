#pragma once

// ListViewScript, one row of the leaderboard screen or of a tournament's standings.

#include "backend/network_script.h"
#include "platform/engine/behaviour.h"

#include <memory>
#include <string>

namespace zv {

class Engine;
class GameObject;
class Image;
class Text;

// Downloads the picture at `url` into `image`, kept among the resources under its address (one
// already kept stays: another Image may be showing it). Nothing happens once `life` has ended; a
// failure is logged and the image keeps its picture.
void downloadInto(Engine& engine, std::weak_ptr<int> life, const std::string& url, Image* image);

// One placed row: it takes the next entry of NetworkScript::users when it starts and lays it out
// for the view shown, with its rank, picture and prize or trophy.
class ListViewScript : public Behaviour {
public:
  const char* typeName() const override { return "ListViewScript"; }
  void bind(Binder& b) override;
  void start() override;

  // Winners per prize band and the least value that wins any prize; the back end reads them
  // from the info node.
  static constexpr int& gold = NetworkScript::winGold;
  static constexpr int& silver = NetworkScript::winSilver;
  static constexpr int& bronze = NetworkScript::winBronze;
  static constexpr int& extra1 = NetworkScript::winExtra1;
  static constexpr int& extra2 = NetworkScript::winExtra2;
  static constexpr int& minimum = NetworkScript::minimum;

  // Downloads the picture at `url` into `image`; a failure is logged and keeps the picture.
  void SetImage(const std::string& url, Image* image);

  int index = 0;
  Text* name = nullptr;
  Text* name2 = nullptr;
  Text* score = nullptr;
  Text* score2 = nullptr;
  Text* moneyText = nullptr;
  Text* moneyText2 = nullptr;
  Text* indexText = nullptr;
  Image* avatar = nullptr;
  Image* trophy = nullptr;
  Image* scoreicon = nullptr;
  GameObject* moneyIco = nullptr;
  GameObject* cashIcon = nullptr;

private:
  void showPrize(int rank, int value);
  // Downloads hold this weakly: one arriving after the row is gone does nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

namespace ui {
// A whole number with thousands separators, as "{0:n0}" writes it: 1234567 is "1,234,567".
std::string groupedText(long long value);
} // namespace ui

} // namespace zv
