#!/usr/bin/env bash
# Runs one benchmark once at a small size on the test server (in a database of its own,
# dropped afterwards) and checks that its last line holds every key it must print. The
# figures are not judged: this only catches a benchmark that no longer runs.
#   bench-smoke.sh <benchmark executable> <key>...
set -euo pipefail
bench=$1
shift
name=$(basename "$bench")
# names of this run's own: runs side by side against one server must not collide
suffix="_s$$_${RANDOM}"
db="qv_smoke_${name}${suffix}"
export QV_BENCH_DB_SUFFIX=$suffix
for var in PGBIN PGPORT PGSOCKDIR PG_SUPERUSER PG_SUPERPASS; do
  if [ -z "${!var:-}" ]; then echo "$name: $var is not set: start the test servers first" >&2; exit 1; fi
done
export PGPASSWORD="$PG_SUPERPASS" PGOPTIONS='-c client_min_messages=warning'
sql() { "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PGSOCKDIR" -p "$PGPORT" -U "$PG_SUPERUSER" -d postgres -c "$1"; }
# every database of this run: the one given to the benchmark and those it made besides
drop_run_databases() {
  local d
  for d in $("$PGBIN/psql" -X -At -h "$PGSOCKDIR" -p "$PGPORT" -U "$PG_SUPERUSER" -d postgres \
               -c "SELECT datname FROM pg_database WHERE right(datname, length('$suffix')) = '$suffix'"); do
    sql "DROP DATABASE IF EXISTS \"$d\" WITH (FORCE)"
  done
}
sql "CREATE DATABASE $db"
trap 'drop_run_databases >/dev/null 2>&1 || true' EXIT
export QV_BENCH_PGCONN="host=$PGSOCKDIR port=$PGPORT user=$PG_SUPERUSER password=$PG_SUPERPASS dbname=$db"
export QV_BENCH_ROWS=3000 QV_BENCH_TABLES=30 QV_BENCH_TABLE_ROWS=100 QV_BENCH_LINES=5000 QV_BENCH_SMOKE=1
export PATH="$PGBIN:$PATH" QT_QPA_PLATFORM=offscreen
out=$(mktemp)
trap 'rm -f "$out"; drop_run_databases >/dev/null 2>&1 || true' EXIT
if ! "$bench" >"$out" 2>&1; then
  tail -n 30 "$out" >&2
  echo "$name: the benchmark failed" >&2
  exit 1
fi
last=$(grep -v '^[[:space:]]*$' "$out" | tail -n 1)
echo "$last"
missing=0
for key in "$@"; do
  if ! grep -Eq "(^| )${key}=[^ ]" <<<"$last"; then
    echo "$name: the last line lacks $key=" >&2
    missing=1
  fi
done
exit $missing
