#!/usr/bin/env bash
# Configures and builds: build.sh [TYPE [FOLDER [TARGET...]]], TYPE Debug by default (Release
# for an optimised build), FOLDER build/ by default, every target by default. QV_JOBS sets the number of parallel compile jobs
# (default: every core); QV_WERROR=ON makes compiler warnings errors (CI builds so).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-Debug}
build=${2:-$top/build}
shift $(($# < 2 ? $# : 2))
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
# the editor library's source, fetched through apt once per machine (nothing when it is kept)
archive=$(bash "$top/scripts/fetch-editor-source.sh")
# When source files came or went since the last build, Qt's moc lists of an existing build
# folder can go stale (links then fail on missing vtables): let them be made anew.
sources=$(cd "$top" && find src tests -name '*.h' -o -name '*.cpp' | sort | md5sum | cut -d' ' -f1)
if [ -d "$build" ] && [ "$(cat "$build/.source-list" 2>/dev/null)" != "$sources" ]; then
  rm -rf "$build"/src/*_autogen "$build"/src/*/*_autogen "$build"/tests/*_autogen
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DQSCINTILLA_SOURCE_ARCHIVE="$archive" -DQV_WERROR="${QV_WERROR:-OFF}" >/dev/null
cmake --build "$build" --parallel "${QV_JOBS:-$(nproc)}" "${targets[@]}"
echo "$sources" >"$build/.source-list"
