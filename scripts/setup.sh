#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent and non-interactive: runs `apt-get update` once, only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6 (Core, Network, Qml, Quick, Controls, HttpServer, Test)
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev qt6-websockets-dev qt6-tools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtquick-shapes
  qml6-module-qtqml qml6-module-qttest qml6-module-qt-labs-folderlistmodel
  qml6-module-qt-labs-settings qml6-module-qt5compat-graphicaleffects
  libqt6opengl6-dev libgl-dev libegl-dev libgl1-mesa-dri
  # engines and libraries
  libjavascriptcoregtk-4.1-dev libsqlite3-dev libssl-dev libmpv-dev
  # fonts for the Chinese interface and its glyphs
  fonts-noto-cjk fonts-material-design-icons-iconfont
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick mpv ffmpeg curl nginx-light iproute2
  sqlite3 dbus-x11
  # C++ helpers: ordered JSON, coroutines over Qt
  nlohmann-json3-dev qcoro-qt6-dev
  # fast SAX reader under json::parse (header-only)
  rapidjson-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
