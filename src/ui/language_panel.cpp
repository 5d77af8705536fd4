// FruitUI's language picker and tutorial: choosing a language sets every text
// and the flag; a first run goes on to the tutorial.

#include "ui/language_table.h"
#include "ui/screen_parts.h"
#include "ui/tutorial_script.h"

namespace zv {

using namespace screen_parts;

void FruitUI::openCurrencyPanel() {
  playButtonSound();
  currencyPanel->setActive(true);
}

void FruitUI::selectCurrency(const std::string& key) {
  if (showing(loadPanel)) {
    resetStrings();
    return;
  }
  playButtonSound();
  const std::string before = currency;
  currency = key;
  setText(tokenText, "+ 1");
  settings().setString("language", key);
  const Picture* flag = resources().picture(key);
  for (Image* img : {curImage, curImage2}) {
    if (img) {
      img->setPicture(flag);
    }
  }
  Strings::setLanguage();
  translateLabels(before);
  currencyPanel->setActive(false);
  if (TutorialScript::loaded && tutorial) {
    tutorial->setStrings();
  }
  if (isNew) {
    openTutorial();
    isNew = false;
  }
  resetStrings();
}

void FruitUI::openTutorial() {
  tutorialPanel->setActive(true);
  tutorial->setStrings();
}

void FruitUI::closeTutorial() {
  tutorialPanel->setActive(false);
  if (!NetworkScript::message.empty()) {
    showMessageDialog(NetworkScript::message);
  }
}

} // namespace zv
