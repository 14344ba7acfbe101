#!/usr/bin/env bash
# Development-time only: renders the Breeze icons named in resources/icons/breeze.list into
# PNG files under resources/icons/breeze/, keeps the SVG each was drawn from and copies the
# licence. The build takes the PNG files committed there into the program's resources; it
# needs neither the icon theme nor the renderer installed.
#   scripts/bundle-icons.sh BREEZE_THEME_FOLDER   (e.g. /usr/share/icons/breeze)
# Needs rsvg-convert (librsvg2-bin) and the theme (breeze-icon-theme).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
theme=${1:?the Breeze theme folder, e.g. /usr/share/icons/breeze}
licence=${2:-/usr/share/doc/breeze-icon-theme/copyright}
out=$top/resources/icons/breeze
render=${RSVG_CONVERT:-rsvg-convert}
rm -rf "$out"
mkdir -p "$out/svg"

# The SVG drawn for one size: the theme's own drawing at that size when there is one, else
# the nearest larger one, else the largest there is.
source_for() {
  local name=$1 size=$2 found=""
  for s in $size 22 32 48 64 16; do
    [ "$s" -lt "$size" ] && [ "$s" != 16 ] && continue
    found=$(find -L "$theme" -path "*/$s/$name.svg" -not -path '*@*' -not -path '*/symbolic/*' | sort | head -1)
    [ -n "$found" ] && break
  done
  echo "$found"
}

names=$(grep -v '^#' "$top/resources/icons/breeze.list" | grep -v '^$')
for name in $names; do
  for size in 16 22 32; do
    svg=$(source_for "$name" "$size")
    [ -n "$svg" ] || { echo "no icon $name in $theme" >&2; exit 1; }
    mkdir -p "$out/$size"
    "$render" -w "$size" -h "$size" "$svg" -o "$out/$size/$name.png"
    rel=${svg#"$theme"/}
    mkdir -p "$out/svg/$(dirname "$rel")"
    cp -L "$svg" "$out/svg/$rel"
  done
done
# The program icon also at 64 pixels (window managers and task bars).
mkdir -p "$out/64"
svg=$(find -L "$theme" -path '*/64/application-sql.svg' | head -1)
"$render" -w 64 -h 64 "$svg" -o "$out/64/application-sql.png"
mkdir -p "$out/svg/$(dirname "${svg#"$theme"/}")"
cp -L "$svg" "$out/svg/${svg#"$theme"/}"
cp "$licence" "$out/COPYING"
cp /usr/share/common-licenses/LGPL-3 "$out/LGPL-3"

echo "$(find "$out" -name '*.png' | wc -l) icons written to $out"
