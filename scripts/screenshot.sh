#!/usr/bin/env bash
# Starts the program under a virtual X server and writes a PNG screenshot of the screen:
#   screenshot.sh FILE.png [SECONDS]     (waits SECONDS, default 5, before taking it)
# The program runs with temporary settings and program folders, so your own stay untouched.
# QUENVALE_BIN names another build of the program (default build/bin/quenvale).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: screenshot.sh FILE.png [SECONDS]}
wait_seconds=${2:-5}
program=${QUENVALE_BIN:-$top/build/bin/quenvale}
[ -x "$program" ] || { echo "no program at $program: build it first (scripts/build.sh)" >&2; exit 1; }
case $out in /*) ;; *) out=$PWD/$out ;; esac

display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
scratch=$(mktemp -d -t quenvale-shot.XXXXXX)
xvfb_pid=""
program_pid=""
wm_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "Xvfb did not start:" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }

# A window manager, when one is installed, gives the window its frame, title and maximised state.
for wm in openbox; do
  if command -v "$wm" >/dev/null; then
    DISPLAY=":$display" "$wm" >"$scratch/wm.log" 2>&1 &
    wm_pid=$!
    sleep 1
    break
  fi
done

mkdir -p "$scratch/data" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
DISPLAY=":$display" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb "$program" >"$scratch/program.log" 2>&1 &
program_pid=$!
sleep "$wait_seconds"
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "the program ended before the screenshot:" >&2; cat "$scratch/program.log" >&2; exit 1
fi
DISPLAY=":$display" import -window root "$out"
echo "$out"
