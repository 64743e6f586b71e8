#!/usr/bin/env bash
# Installs the packages, builds, writes a demo installation into ./demo and starts Vexilo on it.
#
# The demo's databases are opened by the embedded engine (no server, no password check). Without a
# display the reconciliation of the demo runs headless instead (vexilo-cli reconcile).
#
# Settings (environment):
#   VEXILO_DEMO_SALES  sales of the first terminal (default: 3000)
#   VEXILO_BUILD_DIR   build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${VEXILO_BUILD_DIR:-build}
DEMO=$PWD/demo

bash scripts/install-deps.sh </dev/null
HAVE_DISPLAY=
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then HAVE_DISPLAY=1; fi

cmake -S . -B "$BUILD_DIR"
# Only what the demo runs: the generator, and the program or the headless command.
cmake --build "$BUILD_DIR" -j2 --target vexilo-demo
if [ -n "$HAVE_DISPLAY" ]; then
  cmake --build "$BUILD_DIR" -j2 --target vexilo vexilo-demo-profiles
else
  cmake --build "$BUILD_DIR" -j2 --target vexilo-cli || echo "demo: the headless command did not build" >&2
fi

# The embedded engine keeps its lock files in a folder of the server's user; another user gets one
# of its own.
if [ "$(id -u)" -ne 0 ]; then
  export FIREBIRD_LOCK=$DEMO/.firebird-lock
  mkdir -p "$FIREBIRD_LOCK"
fi

"$BUILD_DIR/tools/demo/vexilo-demo" --out "$DEMO" --sales "${VEXILO_DEMO_SALES:-3000}"

# The files belong to the current user, who opens them with the embedded engine. As root, hand
# them to the server's user too, so that a Firebird server may open them as well.
if [ "$(id -u)" -eq 0 ] && id firebird >/dev/null 2>&1; then
  chown firebird:firebird "$DEMO"/*.fdb
  chmod 0660 "$DEMO"/*.fdb
fi

# Conf.ini, multiemp.db and NFCe.csv of this installation live in the demo folder.
export VEXILO_HOME=$DEMO

ini_value() { sed -n "s/^$1=//p" "$DEMO/Conf.ini" | tr -d '\r' | head -n1; }

if [ -n "$HAVE_DISPLAY" ]; then
  # Two company profiles on 127.0.0.1: start-up shows the company-profile form, which connects the
  # back-office database through the Firebird server.
  "$BUILD_DIR/tools/demoprofiles/vexilo-demo-profiles" --out "$DEMO"
  . scripts/fb-server.sh
  FB_STARTED_PID=
  fb_server_up || exit 1
  trap 'fb_server_down "$FB_STARTED_PID"' EXIT
  # The program reads SYSDBA's password from ISC_PASSWORD or from the owner-only file fbpassword
  # of the installation: hand it the one the server takes.
  if [ -z "${ISC_PASSWORD:-}" ]; then
    scratch=$(mktemp -d /tmp/vexilo-demo.XXXXXX); chmod 0777 "$scratch"
    for pw in "$(fb_installed_password)" "${VEXILO_TEST_FB_PASSWORD:-masterkey}"; do
      if [ -n "$pw" ] && fb_login_works "$pw" "$scratch"; then
        (umask 077; printf '%s\n' "$pw" > "$DEMO/fbpassword")
        break
      fi
    done
    rm -rf "$scratch"
    [ -f "$DEMO/fbpassword" ] || echo "demo: SYSDBA's password is unknown; set ISC_PASSWORD to connect a profile" >&2
  fi
  echo "demo: starting Vexilo on $DEMO (company profiles in $DEMO/multiemp.db)"
  "$BUILD_DIR/app/vexilo"
  exit $?
fi

FROM=$(ini_value DATA_INI)
TO=$(ini_value DATA_FIN)
echo "demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the reconciliation of the demo"
echo "demo: headless instead, terminal CAIXA 01, period $FROM to $TO"
CLI="$BUILD_DIR/tools/cli/vexilo-cli"
if [ ! -x "$CLI" ]; then
  echo "demo: $CLI is not built; nothing more to run" >&2
  exit 1
fi
exec "$CLI" reconcile --terminal "CAIXA 01" --from "$FROM" --to "$TO"
