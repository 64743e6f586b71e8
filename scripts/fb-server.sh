#!/usr/bin/env bash
# The Firebird 3 server of the test runs, on 127.0.0.1:3050.
#
# Sourced by scripts/test.sh (functions fb_server_up / fb_server_down), or run by hand:
#   bash scripts/fb-server.sh up     # prints the pid of a server it started, or "reused"
#   bash scripts/fb-server.sh down PID
#
# A server that already listens (started by a developer or by the system) is reused and never
# stopped. Otherwise the server binary is started without its guardian, as user firebird, and
# FB_STARTED_PID holds its pid so that the caller stops exactly that process.

FB_HOST=127.0.0.1
FB_PORT=3050
FB_SERVER_BIN=/usr/sbin/firebird
FB_STARTED_PID=

_fb_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

fb_port_open() {
  (exec 3<>"/dev/tcp/$FB_HOST/$FB_PORT") 2>/dev/null
}

# Folders the server needs, owned by its user (an embedded run as root may have made the lock folder).
_fb_prepare_folders() {
  local d
  for d in /run/firebird3.0 /tmp/firebird; do
    _fb_sudo mkdir -p "$d"
    _fb_sudo chown firebird:firebird "$d"
    _fb_sudo chmod 0770 "$d"
  done
  _fb_sudo find /tmp/firebird -maxdepth 1 -type f ! -user firebird -exec chown firebird:firebird {} + 2>/dev/null || true
}

# Starts the server unless one listens already. Sets FB_STARTED_PID when it started one.
fb_server_up() {
  if fb_port_open; then
    echo "fb-server: reusing the server listening on $FB_HOST:$FB_PORT"
    return 0
  fi
  [ -x "$FB_SERVER_BIN" ] || { echo "fb-server: $FB_SERVER_BIN missing (run scripts/install-deps.sh)" >&2; return 1; }
  _fb_prepare_folders
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=firebird --regid=firebird --init-groups "$FB_SERVER_BIN" -p "$FB_PORT" </dev/null >/dev/null 2>&1 &
  else
    sudo setpriv --reuid=firebird --regid=firebird --init-groups "$FB_SERVER_BIN" -p "$FB_PORT" </dev/null >/dev/null 2>&1 &
  fi
  FB_STARTED_PID=$!
  local i
  for i in $(seq 1 100); do
    if fb_port_open; then
      echo "fb-server: started the server (pid $FB_STARTED_PID) on $FB_HOST:$FB_PORT"
      return 0
    fi
    if ! kill -0 "$FB_STARTED_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "fb-server: the server did not start; see /var/log/firebird/firebird3.0.log" >&2
  fb_server_down "$FB_STARTED_PID"
  FB_STARTED_PID=
  return 1
}

# True while process $1 runs (a zombie does not count).
_fb_running() {
  local stat
  stat=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$stat" ] && [ "$stat" != Z ]
}

# Stops the server of the given pid (one this script started): TERM, up to 10 s, then KILL.
fb_server_down() {
  local pid=${1:-}
  [ -n "$pid" ] || return 0
  _fb_sudo kill -TERM "$pid" 2>/dev/null || return 0
  local end=$((SECONDS + 10))
  while _fb_running "$pid" && [ "$SECONDS" -lt "$end" ]; do sleep 0.2; done
  if _fb_running "$pid"; then
    echo "fb-server: the server (pid $pid) did not stop on TERM; sending KILL" >&2
    _fb_sudo kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null # reaps it when it is this shell's child
  echo "fb-server: stopped the server (pid $pid)"
}

# Succeeds when SYSDBA logs in with password $1: creates and drops a database in folder $2 (mode 0777).
fb_login_works() {
  local pw=$1 dir=$2
  printf "create database '%s:%s/probe.fdb';\ndrop database;\n" "$FB_HOST" "$dir" \
    | ISC_USER=SYSDBA ISC_PASSWORD="$pw" isql-fb -q -b >/dev/null 2>&1
}

# The installation's own SYSDBA password (root-only file written by the package).
fb_installed_password() {
  _fb_sudo sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password 2>/dev/null | head -n1
}

# Makes SYSDBA's password $1 on a server this script started, logging in with the installation's
# password; $2 is a folder of mode 0777 for the scratch database the statement runs in.
fb_set_password() {
  local pw=$1 old
  old=$(fb_installed_password)
  [ -n "$old" ] || return 1
  printf "create database '%s:%s/pw.fdb';\ncreate or alter user SYSDBA password '%s';\ncommit;\ndrop database;\n" \
    "$FB_HOST" "$2" "$pw" | ISC_USER=SYSDBA ISC_PASSWORD="$old" isql-fb -q -b >/dev/null 2>&1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    up) fb_server_up; echo "${FB_STARTED_PID:-reused}" ;;
    down) fb_server_down "${2:?pid}" ;;
    *) echo "usage: $0 up | down PID" >&2; exit 2 ;;
  esac
fi
