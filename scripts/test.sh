#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest. Interface tests start a
# virtual X display each (tests/support/own_display.sh); the one around ctest serves any other
# program that looks for a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --parallel "$(nproc)" "$@"
