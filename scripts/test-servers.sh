#!/usr/bin/env bash
# Starts or stops the throwaway servers the tests use, both on 127.0.0.1 on free ports:
#   test-servers.sh start DIR   PostgreSQL 15 cluster + OpenSSH server under DIR; writes DIR/env
#   test-servers.sh stop DIR    stops both and removes DIR
# Passwords are random per run and live only in DIR/env (mode 0600), never in the build folder.
# Must run as root (the cluster runs as the postgres user, sshd needs root).
set -euo pipefail
cmd=${1:?usage: test-servers.sh start|stop DIR}
root=${2:?usage: test-servers.sh start|stop DIR}
PGBIN=${PGBIN:-$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)}
busy() { ss -Hltn "sport = :$1" | grep -q .; }
free_port() { local p=$1; while busy "$p"; do p=$((p + 1)); done; echo "$p"; }

start_postgres() {
  local dir=$root/pg port superpass apppass
  port=$(free_port 55432)
  superpass=$(openssl rand -hex 16); apppass=$(openssl rand -hex 16)
  mkdir -p "$dir"; chown postgres:postgres "$dir"; chmod 700 "$dir"
  install -o postgres -g postgres -m 600 /dev/null "$dir/pwfile"
  printf '%s\n' "$superpass" >"$dir/pwfile"
  (cd "$dir" && runuser -u postgres -- "$PGBIN/initdb" -D "$dir/data" -U postgres --pwfile="$dir/pwfile" \
      --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log")
  rm -f "$dir/pwfile"
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
password_encryption = 'scram-sha-256'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
CONF
  (cd "$dir" && runuser -u postgres -- "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null)
  (cd "$dir" && runuser -u postgres -- "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres \
     -v apppass="$apppass" <<'SQL')
CREATE ROLE qv_app LOGIN PASSWORD :'apppass';
CREATE DATABASE qv_test OWNER qv_app;
SQL
  cat >>"$root/env" <<ENV
export PGBIN='$PGBIN'
export PGPORT='$port'
export PGSOCKDIR='$dir'
export PG_SUPERUSER=postgres
export PG_SUPERPASS='$superpass'
export PG_APPUSER=qv_app
export PG_APPPASS='$apppass'
export PG_TESTDB=qv_test
ENV
}

start_sshd() {
  local dir=$root/ssh port user pass
  # a user of its own per run, so runs side by side never change each other's password
  user=qvt_$(openssl rand -hex 4)
  port=$(free_port 52222)
  mkdir -p "$dir/authorized_keys"; chmod 711 "$root" "$dir"; chmod 755 "$dir/authorized_keys"
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  echo "$user" >"$root/ssh-user"
  pass=$(openssl rand -hex 16)
  echo "$user:$pass" | chpasswd
  mkdir -p /run/sshd && chmod 755 /run/sshd
  ssh-keygen -q -t ed25519 -N '' -C test-host -f "$dir/ssh_host_ed25519_key"
  ssh-keygen -q -t rsa -b 3072 -N '' -C test-host -f "$dir/ssh_host_rsa_key"
  ssh-keygen -q -t ed25519 -N '' -C test-client -f "$dir/client_ed25519"
  cp "$dir/client_ed25519.pub" "$dir/authorized_keys/$user"; chmod 644 "$dir/authorized_keys/$user"
  cat >"$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/ssh_host_ed25519_key
HostKey $dir/ssh_host_rsa_key
PidFile $dir/sshd.pid
StrictModes no
AuthorizedKeysFile $dir/authorized_keys/%u
AllowUsers $user
PermitRootLogin no
PubkeyAuthentication yes
PasswordAuthentication yes
KbdInteractiveAuthentication no
UsePAM no
AllowTcpForwarding yes
PermitOpen 127.0.0.1:* localhost:*
GatewayPorts no
X11Forwarding no
AllowAgentForwarding no
PermitTTY no
PrintMotd no
MaxStartups 100:30:200
LogLevel VERBOSE
CONF
  /usr/sbin/sshd -t -f "$dir/sshd_config"
  /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log"
  for _ in $(seq 1 50); do [ -s "$dir/sshd.pid" ] && break; sleep 0.1; done
  [ -s "$dir/sshd.pid" ] || { echo "sshd did not start; see $dir/sshd.log" >&2; exit 1; }
  cat >>"$root/env" <<ENV
export SSHPORT='$port'
export SSHUSER='$user'
export SSHPASS='$pass'
export SSH_CLIENT_KEY='$dir/client_ed25519'
export SSH_HOST_FP_ED25519='$(ssh-keygen -lf "$dir/ssh_host_ed25519_key.pub" | awk '{print $2}')'
ENV
}

stop_all() {
  if [ -f "$root/pg/data/postmaster.pid" ]; then
    (cd "$root/pg" && runuser -u postgres -- "$PGBIN/pg_ctl" -D "$root/pg/data" -m immediate -w -t 30 stop >/dev/null) || true
  fi
  if [ -s "$root/ssh/sshd.pid" ]; then
    kill "$(cat "$root/ssh/sshd.pid")" 2>/dev/null || true
  fi
  if [ -s "$root/ssh-user" ]; then
    userdel "$(cat "$root/ssh-user")" 2>/dev/null || true
  fi
  rm -rf "$root"
}

case $cmd in
  start)
    [ "$(id -u)" -eq 0 ] || { echo "test-servers.sh must run as root (sudo)" >&2; exit 1; }
    mkdir -p "$root"; chmod 711 "$root"
    ( umask 077; : >"$root/env" )
    start_postgres
    start_sshd
    ;;
  stop) stop_all ;;
  *) echo "usage: test-servers.sh start|stop DIR" >&2; exit 2 ;;
esac
