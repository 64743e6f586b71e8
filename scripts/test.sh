#!/usr/bin/env bash
# Installs the packages, builds, and runs the whole test suite (CTest + GoogleTest) against a
# Firebird 3 server on 127.0.0.1:3050. A server that already listens there is reused and left
# running; otherwise the server is started here and stopped again (by its pid) whatever happens.
# Then the test of the Debian package (scripts/package-test.sh): built from the same build,
# installed, run, purged.
#
# Settings (environment):
#   VEXILO_TEST_FB_PASSWORD  SYSDBA password of the test server (default: masterkey)
#   VEXILO_BUILD_DIR         build folder (default: build)
#   VEXILO_PACKAGE_TEST      0 leaves out the package test (default: 1)
# The exit status is the one of ctest, or 1 when ctest passed and the package test failed.
set -uo pipefail
cd "$(dirname "$0")/.."

TEST_PASSWORD=${VEXILO_TEST_FB_PASSWORD:-masterkey}
BUILD_DIR=${VEXILO_BUILD_DIR:-build}

bash scripts/install-deps.sh </dev/null || exit $?
cmake -S . -B "$BUILD_DIR" || exit $?
cmake --build "$BUILD_DIR" -j2 || exit $?

. scripts/fb-server.sh

TEST_TMP=$(mktemp -d /tmp/vexilo-test.XXXXXX) || exit 1
chmod 0777 "$TEST_TMP"
cleanup() {
  fb_server_down "$FB_STARTED_PID"
  rm -rf "$TEST_TMP"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fb_server_up || exit 1

if ! fb_login_works "$TEST_PASSWORD" "$TEST_TMP"; then
  if [ -n "$FB_STARTED_PID" ] && fb_set_password "$TEST_PASSWORD" "$TEST_TMP" \
      && fb_login_works "$TEST_PASSWORD" "$TEST_TMP"; then
    echo "test: SYSDBA's password of this installation set to the test password"
  else
    installed=$(fb_installed_password)
    if [ -n "$installed" ] && fb_login_works "$installed" "$TEST_TMP"; then
      echo "test: the running server refuses the test password; using the installation's own"
      TEST_PASSWORD=$installed
    else
      echo "test: SYSDBA cannot log in to the server on 127.0.0.1:3050; set VEXILO_TEST_FB_PASSWORD" >&2
      exit 1
    fi
  fi
fi

export ISC_PASSWORD=$TEST_PASSWORD
export VEXILO_TEST_FB_HOST=127.0.0.1
export VEXILO_TEST_TMP=$TEST_TMP
export QT_QPA_PLATFORM=offscreen
# Tests that use the embedded engine need a lock folder of their own when not run as root.
if [ "$(id -u)" -ne 0 ]; then
  export FIREBIRD_LOCK=$TEST_TMP/firebird-lock
  mkdir -p "$FIREBIRD_LOCK"
fi

ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 600 </dev/null
status=$?

if [ "${VEXILO_PACKAGE_TEST:-1}" != 0 ]; then
  if ! VEXILO_BUILD_DIR=$BUILD_DIR bash scripts/package-test.sh </dev/null; then
    [ "$status" -ne 0 ] || status=1
  fi
fi
exit $status
