#!/usr/bin/env bash
# A private MariaDB server for the tests and the demo: its own data folder, socket and
# loopback port, and a private ODBC configuration with one data source.
#
#   scripts/mariadb.sh start  [DIR]   start the server (creates the data folder when needed)
#   scripts/mariadb.sh schema [DIR]   (re)create the model database from schema/*.sql
#   scripts/mariadb.sh setup  [DIR]   start, then schema
#   scripts/mariadb.sh stop   [DIR]   stop the server started from DIR (by its own pid)
#   scripts/mariadb.sh status [DIR]   exit 0 when the server of DIR runs
#   scripts/mariadb.sh client [DIR] [mariadb options...]   the command-line client on it
#
# DIR defaults to $ORVIK_DB_DIR, else build/test/mariadb. Every command is idempotent.
# After start, DIR/db.env holds the connection settings as KEY=VALUE lines (it can be
# sourced by a shell):
#   ORVIK_DB_DSN     the ODBC data source name (its own user, no password: the server
#                    admits the local system user over the socket)
#   ODBCSYSINI       the folder of the private odbcinst.ini and odbc.ini
#   ODBCINI          the private odbc.ini
#   ORVIK_DB_NAME    the database holding the model schema
#   ORVIK_DB_SOCKET, ORVIK_DB_PORT, ORVIK_DB_USER   for the command-line tools
#   ORVIK_DB_PID_FILE  the server's pid file (tests pause the server through it)
#   ORVIK_DB_LOGIN_DSN       a data source storing no credentials: a connection gives a login
#   ORVIK_DB_LOGIN_USER, ORVIK_DB_LOGIN_PASSWORD   a login with a password for it (random per
#                            data folder; db.env is readable by its owner only)
#   ORVIK_DB_STOPPED_DSN     a data source whose server never runs
# The odbc.ini also holds BRIXADMINDSN, the procedure's administrator data source, on the
# same server and storing no credentials either.
#
# The data source asks the driver for its no-cache mode (a driver that honours it reads the
# result of a forward-only cursor as a stream rather than holding it whole in client memory;
# Connector/ODBC 3.1 keeps every result whole all the same) and waits at most
# ORVIK_DB_TIMEOUT seconds (default 3600: a statement on the largest model may run long) for
# the server to take a request or answer it; a connection may set its own. Logging in waits at
# most 30 s (ORVIK_DB_LOGIN_TIMEOUT).
#
# The server keeps its temporary files in DIR/tmp, never in the machine's shared temporary
# folder. Its InnoDB buffer pool (ORVIK_DB_BUFFER_POOL, default 256M) and redo log
# (ORVIK_DB_LOG_SIZE, default 96M) are small for the tests; a model of a million accounts and
# ten million flows wants about 8G and 2G. They take effect when the server starts.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cmd=${1:-}
dir=${2:-${ORVIK_DB_DIR:-$root/build/test/mariadb}}
[ -n "$cmd" ] || { sed -n '2,19p' "$0" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

datadir=$dir/data
pidfile=$dir/mariadbd.pid
logfile=$dir/mariadbd.log
envfile=$dir/db.env
odbcdir=$dir/odbc
dsn=orvik
login_dsn=orvik_login
stopped_dsn=orvik_stopped
login_user=orvik_user
secretfile=$datadir/orvik_login.secret
database=orvik
timeout=${ORVIK_DB_TIMEOUT:-3600}
login_timeout=${ORVIK_DB_LOGIN_TIMEOUT:-30}
buffer_pool=${ORVIK_DB_BUFFER_POOL:-256M}
log_size=${ORVIK_DB_LOG_SIZE:-96M}
tmpdir=$dir/tmp
# The driver's option bits: 1048576 reads results without caching them whole.
no_cache=1048576

if [ "$(id -u)" -eq 0 ]; then
  sysuser=root
  userflag=(--user=root)
else
  sysuser=$(id -un)
  userflag=()
fi

# A Unix socket path must stay below about 107 bytes; a deep build folder gets a short one.
socket=$dir/mysqld.sock
if ((${#socket} > 100)); then
  socket=/tmp/orvik-mariadb-$(printf '%s' "$dir" | cksum | cut -d' ' -f1).sock
fi

log() { echo "mariadb: $*" >&2; }

# The pid of our server when it runs, else nothing. A pid is ours only when that process
# runs mariadbd on our data folder, so a stale pid file never names another process.
server_pid() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(tr -dc '0-9' <"$pidfile")
  [ -n "$pid" ] || return 0
  if [ -r "/proc/$pid/cmdline" ] && tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qxF -- "--datadir=$datadir"; then
    echo "$pid"
  fi
}

admin() { mariadb-admin --no-defaults --socket="$socket" --user="$sysuser" "$@"; }
client() { mariadb --no-defaults --socket="$socket" --user="$sysuser" "$@"; }

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

free_port() {
  local p tries=0
  p=$((20000 + (RANDOM * 32768 + RANDOM + $$) % 30000))
  while port_in_use "$p"; do
    p=$((20000 + (p - 20000 + 7919) % 30000))
    tries=$((tries + 1))
    ((tries < 200)) || { log "no free port found"; return 1; }
  done
  echo "$p"
}

driver_path() {
  local d
  for d in /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib64 /usr/lib/odbc /usr/lib; do
    [ -f "$d/libmaodbc.so" ] && { echo "$d/libmaodbc.so"; return 0; }
  done
  d=$(dpkg -L odbc-mariadb 2>/dev/null | grep '/libmaodbc\.so$' | head -n1 || true)
  [ -n "$d" ] && { echo "$d"; return 0; }
  log "the MariaDB ODBC driver (libmaodbc.so) is not installed"
  return 1
}

# A data source on the server that stores no credentials: NAME DESCRIPTION PORT.
no_login_dsn() {
  cat <<EOF
[$1]
Description=$2
Driver=MariaDB
Socket=$socket
Port=$3
Database=$database
Charset=utf8mb4
OPTION=$no_cache
CONN_TIMEOUT=$login_timeout
READ_TIMEOUT=$timeout
WRITE_TIMEOUT=$timeout
EOF
}

write_settings() {
  local port=$1 driver
  driver=$(driver_path)
  mkdir -p "$odbcdir"
  cat >"$odbcdir/odbcinst.ini" <<EOF
[MariaDB]
Description=MariaDB Connector/ODBC
Driver=$driver
Threading=0
EOF
  cat >"$odbcdir/odbc.ini" <<EOF
[$dsn]
Description=private test server of $dir
Driver=MariaDB
Socket=$socket
Port=$port
Database=$database
User=$sysuser
Charset=utf8mb4
OPTION=$no_cache
CONN_TIMEOUT=$login_timeout
READ_TIMEOUT=$timeout
WRITE_TIMEOUT=$timeout

$(no_login_dsn "$login_dsn" "private test server of $dir, login given by the connection" "$port")

$(no_login_dsn BRIXADMINDSN "private test server of $dir as the administrator data source, login given by the connection" "$port")

[$stopped_dsn]
Description=a server that never runs
Driver=MariaDB
Socket=$dir/stopped.sock
Database=$database
EOF
  (umask 077 && : >"$envfile.tmp")
  cat >"$envfile.tmp" <<EOF
ORVIK_DB_DSN=$dsn
ODBCSYSINI=$odbcdir
ODBCINI=$odbcdir/odbc.ini
ORVIK_DB_NAME=$database
ORVIK_DB_SOCKET=$socket
ORVIK_DB_PORT=$port
ORVIK_DB_USER=$sysuser
ORVIK_DB_PID_FILE=$pidfile
ORVIK_DB_LOGIN_DSN=$login_dsn
ORVIK_DB_LOGIN_USER=$login_user
ORVIK_DB_LOGIN_PASSWORD=$(login_password)
ORVIK_DB_STOPPED_DSN=$stopped_dsn
EOF
  chmod 600 "$envfile.tmp"
  mv "$envfile.tmp" "$envfile"
}

# The password of the login, made once per data folder and kept there (owner only).
login_password() {
  if [ ! -s "$secretfile" ]; then
    (umask 077 && head -c 300 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9' | cut -c1-24 >"$secretfile")
  fi
  tr -dc 'A-Za-z0-9' <"$secretfile"
}

# The login with a password: rights on the model database only.
create_login() {
  local pw
  pw=$(login_password)
  client -e "CREATE USER IF NOT EXISTS '$login_user'@'localhost' IDENTIFIED BY '$pw';
    ALTER USER '$login_user'@'localhost' IDENTIFIED BY '$pw';
    GRANT ALL PRIVILEGES ON $database.* TO '$login_user'@'localhost';" >/dev/null
}

init_datadir() {
  [ -d "$datadir/mysql" ] && return 0
  log "creating the data folder $datadir"
  rm -rf "$datadir"
  mkdir -p "$datadir" "$tmpdir"
  # The bootstrap server keeps its temporary tables in our own folder too: a server starting
  # removes every temporary table it finds in its temporary folder, so bootstraps of other
  # data folders running at the same time (the test lanes start side by side) would remove
  # each other's in a shared one.
  mariadb-install-db --no-defaults --datadir="$datadir" "${userflag[@]}" \
    --auth-root-authentication-method=socket --skip-test-db --skip-name-resolve \
    --lower-case-table-names=1 --tmpdir="$tmpdir" >"$dir/install.log" 2>&1 || {
    log "mariadb-install-db failed:"; tail -n 20 "$dir/install.log" >&2; rm -rf "$datadir"; return 1; }
}

start() {
  local pid port attempt i
  pid=$(server_pid)
  if [ -n "$pid" ] && admin ping >/dev/null 2>&1; then
    [ -f "$envfile" ] || write_settings "$(sed -n 's/^ORVIK_DB_PORT=//p' "$dir/port" 2>/dev/null || echo 0)"
    return 0
  fi
  [ -n "$pid" ] && stop
  # (start runs inside "start && schema", where the shell's errexit does not apply.)
  init_datadir || return 1
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    rm -f "$pidfile" "$socket"
    mkdir -p "$tmpdir"
    : >"$logfile"
    # Every descriptor goes to the log: a caller that waits for our output (ctest does)
    # must not wait for the server.
    setsid mariadbd --no-defaults --datadir="$datadir" "${userflag[@]}" \
      --socket="$socket" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
      --pid-file="$pidfile" --log-error="$logfile" --lower-case-table-names=1 \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      --tmpdir="$tmpdir" --innodb-tmpdir="$tmpdir" \
      --innodb-buffer-pool-size="$buffer_pool" --innodb-log-file-size="$log_size" \
      --innodb-flush-log-at-trx-commit=0 \
      --innodb-doublewrite=0 --skip-log-bin --max-allowed-packet=64M \
      </dev/null >>"$logfile" 2>&1 &
    pid=$!
    echo "$pid" >"$pidfile"
    for ((i = 0; i < 300; i++)); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if admin ping >/dev/null 2>&1; then
        echo "ORVIK_DB_PORT=$port" >"$dir/port"
        create_login && write_settings "$port" || { log "the server runs, but its login or settings could not be written"; return 1; }
        log "started (pid $pid, port $port, socket $socket)"
        return 0
      fi
      sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
      log "the server did not answer within 60 s"; stop; tail -n 20 "$logfile" >&2; return 1
    fi
    wait "$pid" 2>/dev/null || true
    if grep -q "Bind on TCP/IP port" "$logfile"; then
      log "port $port was taken meanwhile, trying another"; continue
    fi
    log "the server did not start:"; tail -n 20 "$logfile" >&2; return 1
  done
  log "no port could be bound"
  return 1
}

stop() {
  local pid i
  pid=$(server_pid)
  if [ -z "$pid" ]; then
    rm -f "$pidfile"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    log "the server did not stop within 60 s; killing pid $pid"
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile" "$socket"
  log "stopped (pid $pid)"
}

schema() {
  [ -n "$(server_pid)" ] || { log "the server of $dir is not running"; return 1; }
  client -e "DROP DATABASE IF EXISTS $database; CREATE DATABASE $database CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;"
  local f
  local files=("$root"/schema/*.sql)
  [ -e "${files[0]}" ] || { log "no schema files in $root/schema"; return 1; }
  for f in "${files[@]}"; do
    client --database="$database" <"$f" || { log "failed in $f"; return 1; }
  done
  log "model database '$database' created from ${#files[@]} files"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  schema) schema ;;
  setup) start && schema ;;
  status) [ -n "$(server_pid)" ] ;;
  client) shift 2 || shift $#; client --database="$database" "$@" ;;
  *) log "unknown command '$cmd'"; exit 2 ;;
esac
