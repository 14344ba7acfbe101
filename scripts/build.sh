#!/usr/bin/env bash
# Configures and builds into build/ (Debug by default; pass Release for an optimised build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-Debug}
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
cmake --build "$top/build" --parallel "$(nproc)"
