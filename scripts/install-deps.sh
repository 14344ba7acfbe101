#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need (only what is missing),
# then fetches the editor library's source through apt once per machine (fetch-editor-source.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev patch
  libpq-dev libpg-query-dev postgresql postgresql-contrib
  libssh-dev libssl-dev libjpeg62-turbo-dev libxlsxwriter-dev
  bison flex libfl-dev
  libgtest-dev libgmock-dev libbenchmark-dev pgformatter
  xvfb xauth openbox openssh-server openssh-client imagemagick iproute2 openssl
  poppler-utils libxml2-utils unzip python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# as whoever runs this script (no root needed): into the cache folder their builds read
bash "$here/fetch-editor-source.sh" >/dev/null
