#!/usr/bin/env bash
# Runs a command on a virtual X display of its own. Interface tests run side by side; on one shared
# display a window that opens in one test takes the keyboard focus from a window in another, and
# the first test's keys go nowhere. Xvfb picks a free display number itself (-displayfd), so tests
# started at the same moment cannot race for one. Only the cookie in a private file opens it.
set -euo pipefail

work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cookie=$(mcookie)
touch "$work/server" "$work/client"
# The server accepts every cookie in its file whatever display the entry names.
xauth -q -f "$work/server" add :0 . "$cookie"
mkfifo "$work/number"
Xvfb -displayfd 3 -nolisten tcp -auth "$work/server" -screen 0 1920x1080x24 3>"$work/number" >"$work/log" 2>&1 &
server_pid=$!
if ! read -r -t 30 number <"$work/number"; then
  echo "own_display.sh: Xvfb did not start" >&2
  cat "$work/log" >&2
  exit 1
fi
xauth -q -f "$work/client" add ":$number" . "$cookie"
DISPLAY=":$number" XAUTHORITY="$work/client" "$@"
