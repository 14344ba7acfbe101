#!/usr/bin/env bash
# Fetches Debian's source archive of the editor library (third_party/qscintilla/source.txt names
# the source package and the upstream archive) with apt's own client, by package name, once per
# machine, into the user's cache folder. Every build folder builds from that one copy.
#   fetch-editor-source.sh              fetch it unless a good copy is kept; print its path
#   fetch-editor-source.sh --path       print where the copy is kept, fetching nothing
#   fetch-editor-source.sh --self-test  check the parts that need no network
# apt reads source (deb-src) entries made at run time from the machine's own deb entries, with
# its lists and caches in a private folder: the mirror or proxy the machine's apt uses is used,
# and the system's apt configuration, lists and caches stay as they were. No root is needed.
# The archive is kept only when its SHA-256 is the expected one (every Debian revision of one
# upstream version carries the same archive); it is renamed into place only once checked.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

read_source_facts() {
  local key value
  while IFS='=' read -r key value; do
    case $key in
      package) package=$value ;;
      version) version=$value ;;
      archive) archive=$value ;;
      sha256) sha256=$value ;;
    esac
  done <"$top/third_party/qscintilla/source.txt"
  # qscintilla2_2.13.3+dfsg.orig.tar.gz: the upstream part of a Debian version (2.13.3+dfsg-4)
  upstream=${archive#"${package}"_}
  upstream=${upstream%.orig.tar.*}
}

# The same folder as the build's default (third_party/qscintilla/CMakeLists.txt).
cache_folder() {
  case ${XDG_CACHE_HOME:-} in
    /*) echo "$XDG_CACHE_HOME/quenvale" ;;
    *) echo "${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache/quenvale" ;;
  esac
}

# Writes into OUT a source list and a source parts folder holding one deb-src entry for every deb
# entry of LIST (one-line format) and of PARTS/*.list and PARTS/*.sources (deb822 format), with
# the same options, so that the source index comes from wherever the packages come from.
derive_deb_src() {
  local list=$1 parts=$2 out=$3 file
  mkdir -p "$out/sources.list.d"
  : >"$out/sources.list"
  for file in "$list" "$parts"/*.list; do
    [ -f "$file" ] || continue
    awk '/^[ \t]*deb[ \t[]/ { sub(/^[ \t]*deb/, "deb-src"); print }' "$file" >>"$out/sources.list"
  done
  for file in "$parts"/*.sources; do
    [ -f "$file" ] || continue
    # a paragraph whose Types name deb becomes a deb-src one; comment lines are left out
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        text = ""; binary = 0
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          if (tolower(line) ~ /^types:/) {
            if ((" " substr(line, 7) " ") ~ /[ \t]deb[ \t]/) binary = 1
            line = "Types: deb-src"
          }
          text = text line "\n"
        }
        if (binary) printf "%s\n", text
      }' "$file" >"$out/sources.list.d/$(basename "$file")"
  done
}

has_entries() {
  grep -q . "$1/sources.list" || grep -qs '^Types: deb-src' "$1"/sources.list.d/*.sources
}

# apt's configuration for the private run: the system's own configuration stays in effect (a
# proxy, a mirror's authentication, the keyrings), its own state and hooks do not.
write_private_config() {
  local work=$1
  mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial"
  cat >"$work/apt.conf" <<CONF
Dir::State "$work/state";
Dir::Cache "$work/cache";
Dir::Etc::SourceList "$work/etc/sources.list";
Dir::Etc::SourceParts "$work/etc/sources.list.d";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
${apt_extra_config:-}
CONF
}

# Keeps FILE as DEST when its SHA-256 is the expected one, written beside DEST under another
# name and renamed, so that DEST is never half written; otherwise says so and removes it.
keep_if_genuine() {
  local file=$1 dest=$2 actual part
  actual=$(sha256sum "$file" | cut -d' ' -f1)
  if [ "$actual" != "$sha256" ]; then
    rm -f "$file"
    echo "The $archive that apt fetched is not the expected one: its SHA-256 is $actual, expected $sha256. Nothing was kept." >&2
    return 1
  fi
  part=$(mktemp "$dest.part.XXXXXX")
  if cp "$file" "$part" && [ "$(sha256sum "$part" | cut -d' ' -f1)" = "$sha256" ]; then
    chmod 644 "$part"
    mv -f "$part" "$dest"
  else
    rm -f "$part"
    echo "Could not write $dest (is its disk full?). Nothing was kept." >&2
    return 1
  fi
}

# The newest Debian revision of the expected upstream version among those apt can fetch.
pick_version() {
  local conf=$1
  apt-cache -c "$conf" showsrc "$package" 2>/dev/null | awk '/^Version: / { print $2 }' |
    grep -E "^([0-9]+:)?${upstream//+/\\+}-" | sort -V | tail -n 1
}

fail_fetch() {
  local reason=$1 log=$2
  if [ -s "$log" ]; then
    echo "apt said:" >&2
    grep -E '^(E|W|Err):' "$log" | head -n 8 | sed 's/^/  /' >&2 || true
  fi
  echo "Could not fetch the editor library's source ($package $upstream) through apt: $reason. Nothing was kept; run scripts/install-deps.sh again once that is mended." >&2
  return 1
}

# Fetches into DEST with source entries derived from LIST and PARTS, in a private folder.
fetch_archive() {
  local list=$1 parts=$2 dest=$3 conf ver rc=0
  work=$(mktemp -d -t quenvale-fetch.XXXXXX)
  derive_deb_src "$list" "$parts" "$work/etc"
  has_entries "$work/etc" || { fail_fetch "apt's sources ($list, $parts) have no deb entry to read sources from" /dev/null; return 1; }
  write_private_config "$work"
  conf=$work/apt.conf
  mkdir -p "$work/download"
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    # apt downloads as its own unprivileged user when run as root
    chmod 755 "$work"
    chown _apt "$work/download" "$work/state/lists/partial" "$work/cache/archives/partial"
  fi
  echo "Reading the source lists through apt (for $package $upstream) ..." >&2
  apt-get -c "$conf" -q update >"$work/update.log" 2>&1 || rc=$?
  ver=$(pick_version "$conf")
  if [ -z "$ver" ]; then
    if [ "$rc" -ne 0 ] || grep -qE '^(E|W|Err):' "$work/update.log"; then
      fail_fetch "apt could not read the source lists (is the network, or apt's proxy, reachable?)" "$work/update.log"
    else
      fail_fetch "apt's sources hold no $package of version $upstream" /dev/null
    fi
    return 1
  fi
  echo "Fetching $package $ver through apt ..." >&2
  if ! (cd "$work/download" && apt-get -c "$conf" -q source --download-only "$package=$ver") >"$work/source.log" 2>&1; then
    fail_fetch "apt-get source failed" "$work/source.log"
    return 1
  fi
  [ -f "$work/download/$archive" ] || { fail_fetch "apt's source of $package $ver holds no $archive" "$work/source.log"; return 1; }
  keep_if_genuine "$work/download/$archive" "$dest"
}

# Hands the cache folder to the user who called sudo when it lies in their home, so that their
# own builds can use it and fetch into it later.
give_back_to_sudo_user() {
  local folder=$1 home
  [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ] && [ "$SUDO_UID" != 0 ] || return 0
  home=$(getent passwd "$SUDO_UID" | cut -d: -f6)
  case $folder in "$home"/?*) ;; *) return 0 ;; esac
  chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$folder"
  [ "$(dirname "$folder")" != "$home/.cache" ] || chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$home/.cache"
}

# Prints the path of a checked copy in the cache folder, fetching it first when none is kept
# there, with source entries derived from LIST and PARTS (by default apt's own).
ensure_archive() {
  local list=${1:-} parts=${2:-} cache dest started=$SECONDS
  cache=$(cache_folder)
  dest=$cache/$archive
  mkdir -p "$cache"
  exec 9>"$cache/.fetch.lock"
  flock 9   # builds started side by side fetch once
  rm -f "$dest".part.??????   # left by a fetch that was killed
  if [ -f "$dest" ]; then
    if [ "$(sha256sum "$dest" | cut -d' ' -f1)" = "$sha256" ]; then echo "$dest"; return 0; fi
    echo "$dest has changed since it was fetched: fetching it again." >&2
    rm -f "$dest"
  fi
  if [ -z "$list" ]; then
    eval "$(apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d)"
    list=${list%/} parts=${parts%/}
  fi
  local failed=0
  fetch_archive "$list" "$parts" "$dest" || failed=1
  rm -rf "$work"
  work=
  [ "$failed" -eq 0 ] || return 1
  give_back_to_sudo_user "$cache"
  echo "Kept $dest (fetched in $((SECONDS - started)) s)." >&2
  echo "$dest"
}

main() {
  read_source_facts
  if [ "${1:-}" = --path ]; then echo "$(cache_folder)/$archive"; return 0; fi
  ensure_archive
}

self_test() {
  local tmp failures=0
  tmp=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$tmp'" EXIT
  read_source_facts
  check() { if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1"; diff <(echo "$3") <(echo "$2") || true; failures=$((failures + 1)); fi; }

  mkdir -p "$tmp/etc/sources.list.d"
  cat >"$tmp/etc/sources.list" <<'LIST'
# a comment
deb http://example.invalid/debian bookworm main contrib
  deb [arch=amd64 signed-by=/usr/share/keyrings/a.gpg] http://example.invalid/b stable main
deb-src http://example.invalid/debian bookworm main
#deb http://example.invalid/old bullseye main
LIST
  echo "deb http://example.invalid/extra bookworm main" >"$tmp/etc/sources.list.d/extra.list"
  echo "deb http://example.invalid/off bookworm main" >"$tmp/etc/sources.list.d/off.list.disabled"
  cat >"$tmp/etc/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
# a comment inside
URIs: http://example.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://example.invalid/only-source
Suites: bookworm
Components: main

types: deb deb-src
URIs: http://example.invalid/both
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ
 -----END PGP PUBLIC KEY BLOCK-----
SOURCES
  derive_deb_src "$tmp/etc/sources.list" "$tmp/etc/sources.list.d" "$tmp/out"
  check "one-line deb entries become deb-src, options kept, others left out" "$(cat "$tmp/out/sources.list")" \
"deb-src http://example.invalid/debian bookworm main contrib
deb-src [arch=amd64 signed-by=/usr/share/keyrings/a.gpg] http://example.invalid/b stable main
deb-src http://example.invalid/extra bookworm main"
  check "deb822 paragraphs with deb become deb-src ones, fields kept" "$(cat "$tmp/out/sources.list.d/debian.sources")" \
"Types: deb-src
URIs: http://example.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://example.invalid/both
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ
 -----END PGP PUBLIC KEY BLOCK-----"
  check "files apt does not read are left out" "$(ls "$tmp/out/sources.list.d")" "debian.sources"

  echo "not the archive" >"$tmp/fake"
  local message
  message=$(keep_if_genuine "$tmp/fake" "$tmp/kept" 2>&1) && failures=$((failures + 1))
  check "an archive with another SHA-256 is refused and not kept" \
    "$([ -e "$tmp/fake" ] || [ -e "$tmp/kept" ] && echo kept || echo gone) ${message/*Nothing was kept./Nothing was kept.}" "gone Nothing was kept."

  # No network: the only source is a closed port on this machine, reached directly.
  mkdir -p "$tmp/offline/etc/sources.list.d" "$tmp/cache/quenvale"
  echo "deb [trusted=yes] http://127.0.0.1:9/debian bookworm main" >"$tmp/offline/etc/sources.list"
  echo "a copy gone bad" >"$tmp/cache/quenvale/$archive"
  local rc=0
  message=$(export XDG_CACHE_HOME=$tmp/cache apt_extra_config='Acquire::http::Proxy "DIRECT"; Acquire::Retries "0";'
            ensure_archive "$tmp/offline/etc/sources.list" "$tmp/offline/etc/sources.list.d" 2>&1) || rc=$?
  check "without a network the fetch fails, says so and keeps nothing" \
    "$rc $(ls -A "$tmp/cache/quenvale" | grep -v '^\.fetch\.lock$' | tr '\n' ' ')$(grep -c 'Nothing was kept' <<<"$message")" "1 1"
  echo "$message" | sed 's/^/  | /'
  echo "$((3 + 1 + 1 - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
}

work=
trap 'if [ -n "$work" ]; then rm -rf "$work"; fi' EXIT
case ${1:-} in
  --self-test) self_test ;;
  *) main "$@" ;;
esac
