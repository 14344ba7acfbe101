#!/usr/bin/env bash
# Installs what is missing, builds, starts the test servers, runs every test through ctest,
# and stops the servers on exit. Run as root or with sudo on Debian 12.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then exec sudo -E bash "$0" "$@"; fi
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" "${QV_BUILD_TYPE:-Debug}"
servers=$(mktemp -d -t quenvale-test-servers.XXXXXX)
trap 'bash "$top/scripts/test-servers.sh" stop "$servers"' EXIT
bash "$top/scripts/test-servers.sh" start "$servers"
# shellcheck disable=SC1091
source "$servers/env"
cd "$top/build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
