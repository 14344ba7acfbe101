#!/usr/bin/env bash
# Builds and starts the program on a local demo PostgreSQL server (Debian 12).
#   demo.sh          install what is missing, make an optimised (Release) build of the program in
#                    build-release/ (apart from the tests' Debug build in build/), start the demo
#                    server, start the program
#   demo.sh stop     stop the demo server (its folder and data stay)
# The demo cluster lives in a per-user folder kept between runs: /var/lib/quenvale-demo when
# run as root (the server runs as the postgres user), else ~/.local/share/quenvale-demo (the
# server runs as you; sudo is used only to install packages). It listens on 127.0.0.1 only, on
# a free port chosen once; the password of its superuser is generated once and kept in a
# mode 0600 file in that folder. Without a password only the server's own user reaches it,
# through the socket inside that closed folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
action=${1:-start}
database=quenvale_demo
user=postgres

if [ "$(id -u)" -eq 0 ]; then
  demo=/var/lib/quenvale-demo
  as_server() { (cd "$demo" && runuser -u postgres -- "$@"); }
else
  demo=${XDG_DATA_HOME:-$HOME/.local/share}/quenvale-demo
  as_server() { (cd "$demo" && "$@"); }
fi
password_file=$demo/password
port_file=$demo/port

pg_bin() { ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1; }
busy() { ss -Hltn "sport = :$1" | grep -q .; }
free_port() { local p=$1; while busy "$p"; do p=$((p + 1)); done; echo "$p"; }
running() { [ -f "$demo/data/PG_VERSION" ] && as_server "$PGBIN/pg_ctl" -D "$demo/data" status >/dev/null 2>&1; }

if [ "$action" = stop ]; then
  PGBIN=$(pg_bin)
  if [ -n "$PGBIN" ] && running; then
    as_server "$PGBIN/pg_ctl" -D "$demo/data" -m fast -w -t 60 stop >/dev/null
    echo "The demo server is stopped (its data stays in $demo)."
  else
    echo "The demo server is not running."
  fi
  exit 0
fi
[ "$action" = start ] || { echo "usage: demo.sh [stop]" >&2; exit 2; }

bash "$top/scripts/install-deps.sh"
program=$top/build-release/bin/quenvale
bash "$top/scripts/build.sh" Release "$top/build-release" quenvale
PGBIN=$(pg_bin)

# The folder, owned by whoever runs the server, closed to everybody else.
mkdir -p "$demo"
[ "$(id -u)" -ne 0 ] || chown postgres:postgres "$demo"
chmod 700 "$demo"

if [ ! -s "$password_file" ]; then
  as_server sh -c 'umask 077; openssl rand -hex 16 >"$1"' sh "$password_file"
fi
chmod 600 "$password_file"

if [ ! -f "$demo/data/PG_VERSION" ]; then
  echo "Creating the demo cluster in $demo ..."
  as_server "$PGBIN/initdb" -D "$demo/data" -U "$user" --pwfile="$password_file" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$demo/initdb.log"
  cat >>"$demo/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$demo'
password_encryption = 'scram-sha-256'
CONF
fi

if running; then
  port=$(cat "$port_file")
else
  port=$(cat "$port_file" 2>/dev/null || echo 55400)
  busy "$port" && port=$(free_port $((port + 1)))
  as_server sh -c 'echo "$1" >"$2"' sh "$port" "$port_file"
  as_server "$PGBIN/pg_ctl" -D "$demo/data" -l "$demo/server.log" -o "-p $port" -w -t 60 start >/dev/null
fi

psql_server() { as_server "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$demo" -p "$port" -U "$user" "$@"; }
if [ -z "$(psql_server -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$database'")" ]; then
  echo "Creating the demo database $database ..."
  psql_server -d postgres -c "CREATE DATABASE $database"
  if ! psql_server -1 -d "$database" <"$top/tests/fixtures/demo.sql" >/dev/null; then
    psql_server -d postgres -c "DROP DATABASE $database"
    echo "The demo database could not be filled; see the messages above." >&2
    exit 1
  fi
fi

cat <<INFO

Demo PostgreSQL server is running:
  host      127.0.0.1
  port      $port
  database  $database
  user      $user
  password  in $password_file
Register it in the program with Database > Connect. Stop it with: bash scripts/demo.sh stop

INFO

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to show the program on (DISPLAY is not set); start $program from a desktop session." >&2
  exit 1
fi
exec "$program"
