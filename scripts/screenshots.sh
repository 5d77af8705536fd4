#!/usr/bin/env bash
# Remakes docs/screenshots/: the menu, a tutorial page, a game, the game-over card, the shop, the
# wheel, the leaderboard and the cash-out panel at three window sizes, drawn by the game's off-screen renderer in headless runs.
# Usage: scripts/screenshots.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
game="$build/app/zolvane"
out=docs/screenshots
[[ -x $game ]] || { echo "no $game: build first (scripts/setup.sh $build)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 720x1280 1080x1920 1280x720; do
  data="$work/$size"
  mkdir -p "$data"
  # A language chosen: the first-run picker stays shut.
  echo '{"language": "english"}' >"$data/settings.json"
  script="$work/$size.txt"
  {
    echo "wait 4"
    echo "settle"
    echo "screenshot $out/menu-$size.png"
    echo "click tutorialButton"
    echo "click nextButton"
    echo "click nextButton"
    echo "screenshot $out/tutorial-$size.png"
    echo "click skipTutorial"
    echo "click market"
    echo "wait 0.5"
    echo "screenshot $out/shop-$size.png"
    echo "click marketClose"
    echo "click single"
    echo "wait 1"
    echo "tap 100 60"
    echo "wait 0.8"
    echo "screenshot $out/game-$size.png"
    # Quick throws until one strikes a planted spear, then past the revive countdown.
    for _ in $(seq 1 40); do
      echo "tap 100 60"
      echo "wait 0.12"
    done
    echo "wait 9"
    echo "expect active gameOverPanel"
    echo "screenshot $out/game-over-$size.png"
    echo "click home"
    # The wheel is for signed-in players.
    echo "click loginButton"
    echo "click openSignUpButton"
    echo "type userText Pat"
    echo "type emailText pat@zolvane.test"
    echo "type passwordText password123"
    echo "click signUpButton"
    echo "settle 15"
    echo "click cashClose"
    echo "click surveyDialogClose"
    echo "click claimButton"
    echo "click awardClose"
    echo "click wheelButton"
    echo "wait 0.5"
    echo "screenshot $out/wheel-$size.png"
    echo "click spinClose"
    echo "click leaderboard"
    echo "settle"
    echo "wait 1"
    # The first open of the apple list explains it, then points at its view switch.
    echo "click infoClose"
    echo "click leaderboardGuidePanelClose"
    echo "screenshot $out/leaderboard-$size.png"
    echo "click close"
    echo "click withdrawButton"
    echo "wait 0.5"
    echo "screenshot $out/cash-out-$size.png"
  } >"$script"
  "$game" --headless --seed 3 --size "$size" --data-dir "$data" --script "$script"
done
echo "screenshots in $out"
