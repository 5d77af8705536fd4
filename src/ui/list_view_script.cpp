// A leaderboard row (ListViewScript): which entry it shows, its layout on each view, the prize
// band of the green-apple views and the entry's picture.

#include "ui/list_view_script.h"

#include "backend/record_values.h"
#include "platform/engine/decimal.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/services/web.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"

#include <array>

namespace zv {

namespace ui {
// Walks the digits from the left and puts a comma before any digit that has a multiple of three
// digits still to come, itself included. For 1234567 the commas fall at i = 1 (six left) and i = 4
// (three left). The `i > 0` test keeps 123456 from starting with a comma, and the sign is kept
// apart so that it never counts as a digit.
std::string groupedText(long long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
  return out;
}
} // namespace ui

namespace {

using Game = ZolvaneGameCode;
using View = FruitUI::Leaderboard;

void setPicture(Image* image, const char* picture) {
  if (image) {
    image->setPicture(resources().picture(picture));
  }
}

} // namespace

void ListViewScript::bind(Binder& b) {
  b.component(name, "name");
  b.component(name2, "name2");
  b.component(score, "score");
  b.component(score2, "score2");
  b.component(moneyText, "moneyText");
  b.component(moneyText2, "moneyText2");
  b.component(indexText, "indexText");
  b.component(avatar, "avatar");
  b.component(trophy, "trophy");
  b.component(scoreicon, "scoreicon");
  b.object(moneyIco, "moneyIco");
  b.object(cashIcon, "cashIcon");
}

// Rows are not told their entry: each takes the count of rows already in leaderboardItems as its
// index and adds itself once laid out. Every path that shows an entry must therefore push exactly
// once, or the next row would repeat or skip one.
void ListViewScript::start() {
  auto& items = Game::leaderboardItems;
  index = int(items.size());
  const auto& users = NetworkScript::users;
  if (std::size_t(index) >= users.size()) {
    // More rows placed than the read left entries: nothing for this one to show.
    return;
  }
  const User& row = users[std::size_t(index)];
  const int rank = index + 1;
  // An empty board still has an entry in `users`, whose name is the message to show.
  if (NetworkScript::leaderboardEmpty) {
    for (Text* t : {name, name2, score, score2, moneyText, moneyText2, indexText}) {
      setText(t, "");
    }
    setText(name, row.name);
    // The placeholder is the row's only text: across the whole row, centred.
    GameObject& line = name->gameObject();
    const Vec3 at = line.localPosition();
    line.setLocalPosition({0, at.y, at.z});
    line.size.x = gameObject().size.x;
    name->align = TextAlign::Center;
    setPicture(scoreicon, "blank");
    setPicture(avatar, "blank");
    show(moneyIco, false);
    items.push_back(&gameObject());
    return;
  }
  setText(score, std::to_string(row.score));
  // A blank address counts as no photo, and the avatar then keeps the picture it was placed with.
  if (!backend::trim(row.photoUrl).empty()) {
    SetImage(row.photoUrl, avatar);
  }
  setText(indexText, std::to_string(rank));
  // Standings are tested before the view, because the row then belongs to a tournament, whatever
  // thisLeaderboard holds.
  const bool standings = Game::gameType == Game::GameType::Top;
  const auto view = View(FruitUI::thisLeaderboard);
  const bool greenView = view == View::Todays_Apples || view == View::Yesterdays_Apples;
  if (standings) {
    setText(name, row.name);
  } else if (greenView) {
    setText(name2, row.name);
    setText(name, "");
    setPicture(scoreicon, "green_apples");
  } else if (view == View::Top_Cashouts) {
    setText(name2, row.name);
    setText(name, "");
    // The plain score written above is replaced by the grouped one in the other label.
    setText(score2, ui::groupedText(row.score));
    setText(score, "");
    setPicture(scoreicon, "blank");
    show(cashIcon, true);
    setText(moneyText, "");
    setText(moneyText2, "");
  } else {
    setText(name, row.name);
    for (Text* t : {name2, score2, moneyText, moneyText2}) {
      setText(t, "");
    }
    setPicture(scoreicon, "star");
    show(cashIcon, false);
  }
  // Hidden first on every board; only showPrize turns it on again.
  if (!standings) {
    show(moneyIco, false);
  }
  items.push_back(&gameObject());
  // Here the trophy follows the prize band, so the rank trophies below must not be reached.
  if (greenView && !standings) {
    showPrize(rank, row.score);
    return;
  }
  static constexpr std::array<const char*, 3> kTrophies = {"gold", "silver", "bronze"};
  if (rank <= int(kTrophies.size())) {
    setPicture(trophy, kTrophies[std::size_t(rank - 1)]);
  }
}

// Expects a rank counted from 1. The bands are laid end to end, and the first whose running end
// reaches the rank wins: with sizes 1, 2 and 3, rank 3 passes gold (end 1) and stops at silver
// (end 3). A band of size 0 matches no rank.
void ListViewScript::showPrize(int rank, int value) {
  if (value < minimum) {
    return;
  }
  show(moneyIco, true);
  struct Band {
    int size;
    float amount;
    const char* trophy;
  };
  using N = NetworkScript;
  // The unqualified names are winner counts, the N:: ones the amounts paid.
  const Band bands[] = {{gold, N::gold, "gold"},
                        {silver, N::silver, "silver"},
                        {bronze, N::bronze, "bronze"},
                        {extra1, N::extra1, nullptr},
                        {extra2, N::extra2, nullptr}};
  int last = 0;
  for (const Band& band : bands) {
    last += band.size;
    if (rank <= last) {
      setText(moneyText, decimalText(band.amount));
      setText(moneyText2, decimalText(band.amount));
      if (band.trophy) {
        setPicture(trophy, band.trophy);
      }
      return;
    }
  }
  show(moneyIco, false);
}

void downloadInto(Engine& engine, std::weak_ptr<int> life, const std::string& url, Image* image) {
  services::Web* web = engine.services().web;
  if (!web) {
    return;
  }
  web->downloadPicture(url, [&engine, life = std::move(life), url,
                             image](const services::Result<services::Picture>& r) {
    // Must come before `image` is touched: it is a bare pointer that may have gone with its owner.
    if (life.expired()) {
      return;
    }
    if (!r.done()) {
      logError("picture " + url + ": " + r.error);
      return;
    }
    const std::string key = "photo:" + url;
    Resources& res = engine.resources();
    // Two rows can ask for the same address; the later answer reuses the picture already kept.
    if (!res.hasPicture(key)) {
      res.addPicture(key, [picture = r.value](const std::string& n) {
        return Picture{n, picture.width, picture.height, picture.rgba};
      });
    }
    if (image) {
      image->setPicture(res.picture(key));
    }
  });
}

void ListViewScript::SetImage(const std::string& url, Image* image) {
  downloadInto(engine(), life_, url, image);
}

} // namespace zv
