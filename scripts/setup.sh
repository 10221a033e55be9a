#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent and non-interactive: runs `apt-get update` once, only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6: Core, Gui, Network, Concurrent, DBus, Qml, Quick, QuickControls2, OpenGL, HttpServer
  # (which needs WebSockets), Test; the qmltyperegistrar/qmlcachegen tools
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev qt6-websockets-dev libqt6opengl6-dev
  # QML modules the interface imports at run time (QtQml pulls in Models and WorkerScript)
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-shapes
  # the web page view: Qt WebEngine, loaded only when that screen first opens (the QML module
  # pulls in the engine's libraries and its resources)
  qt6-webengine-dev qml6-module-qtwebengine
  # OpenGL for the scene graph and the video item (Mesa's software renderer where there is no GPU)
  libgl-dev libegl-dev libgl1-mesa-dri
  # engines and libraries: JavaScriptCore, SQLite, OpenSSL, libmpv (headers; opened at run time)
  libjavascriptcoregtk-4.1-dev libsqlite3-dev libssl-dev libmpv-dev
  # C++ helpers: ordered JSON, coroutines over Qt, the SAX reader under json::parse
  nlohmann-json3-dev qcoro-qt6-dev rapidjson-dev
  # fonts for the Chinese interface and its glyphs
  fonts-noto-cjk fonts-material-design-icons-iconfont
  # tests: GoogleTest, a virtual display, and the programs tests and benchmarks run
  # (mpv plays what the proxy and downloads serve, ffmpeg makes clips, curl fetches, nginx is the
  # proxy benchmark's reference server, desktop-file-validate checks the installed desktop entry,
  # dbus-run-session gives the media-control tests a private session bus)
  libgtest-dev xvfb xauth mpv ffmpeg curl nginx-light desktop-file-utils dbus-daemon
  # casting: the UPnP control point (GUPnP, its DIDL-Lite writer), and for the tests a real DLNA
  # renderer with the GStreamer plugins it needs to fetch and play HLS, run inside network
  # namespaces made with iproute2
  libgupnp-1.6-dev libgupnp-av-1.0-dev gmediarender iproute2
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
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
