#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client on its demo world: the demo collection
# site on 127.0.0.1:17890 beside the client, with the client's data in ./demo-data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
DEMO=""
if [ -x "$BUILD_DIR/tools/demo-site/mivo-demo-site" ]; then
  "$BUILD_DIR/tools/demo-site/mivo-demo-site" --port 17890 &
  DEMO=$!
  trap 'kill $DEMO 2>/dev/null || true' EXIT
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display; starting the client inside xvfb-run" >&2
  xvfb-run -a -s "-screen 0 1280x720x24" "$BUILD_DIR/src/mivo_video" --data-dir "${MIVO_DATA_DIR:-$PWD/demo-data}" "$@"
else
  "$BUILD_DIR/src/mivo_video" --data-dir "${MIVO_DATA_DIR:-$PWD/demo-data}" "$@"
fi
