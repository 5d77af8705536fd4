#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/app/zolvane "$@"
