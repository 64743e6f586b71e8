#!/usr/bin/env bash
# Test of the Debian package: builds it (cpack -G DEB), checks it with lintian,
# desktop-file-validate and appstreamcli, installs it with apt-get (which also pulls its
# dependencies), runs the installed programs (--version, --help, the manual page, a headless scan
# of a small folder as an ordinary user), purges it and checks that no file of it is left.
#
# Needs root, or sudo, since it installs and purges a package; never asks anything. When the
# package vexilo is already installed on this machine (an installation of someone's) the test
# leaves it alone and is skipped.
#
# Settings (environment):
#   VEXILO_BUILD_DIR  build folder (default: build)
# Exit status 0 when every check passed (or the test was skipped), 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${VEXILO_BUILD_DIR:-build}

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "package-test: skipped: needs root or password-less sudo to install the package" >&2
    exit 0
  fi
  SUDO=(sudo -n)
fi

installed() {
  dpkg-query -W -f='${Status}' vexilo 2>/dev/null | grep -q 'install ok installed'
}
if installed; then
  echo "package-test: skipped: the package vexilo is installed on this machine; not touching it" >&2
  exit 0
fi

failures=0
fail() {
  echo "package-test: FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "package-test: ok: $*"; }

apt() {
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@" </dev/null
}

WORK=$(mktemp -d /tmp/vexilo-package.XXXXXX)
chmod 0755 "$WORK"
WE_INSTALLED=
cleanup() {
  if [ -n "$WE_INSTALLED" ] && installed; then
    echo "package-test: purging the package after a failure"
    apt purge vexilo >/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- build --------------------------------------------------------------------------------------
bash scripts/install-deps.sh </dev/null
# The programs are built with the distribution's hardening flags, as its own packages are.
cmake -S . -B "$BUILD_DIR" -DVEXILO_DISTRIBUTION_FLAGS=ON >/dev/null
cmake --build "$BUILD_DIR" -j2
rm -f "$BUILD_DIR"/vexilo_*.deb
(cd "$BUILD_DIR" && cpack -G DEB) </dev/null
debs=("$BUILD_DIR"/vexilo_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package-test: FAIL: cpack made no single vexilo_*.deb in $BUILD_DIR" >&2
  exit 1
fi
# apt-get reads the file as its own unprivileged user: hand it a copy it can read.
DEB=$WORK/$(basename "${debs[0]}")
cp "${debs[0]}" "$DEB"
chmod 0644 "$DEB"
echo "package-test: built $(basename "$DEB")"

# --- checks of the package file -----------------------------------------------------------------
if lintian --fail-on error,warning "$DEB" >"$WORK/lintian.txt" 2>&1; then
  pass "lintian: no error or warning (overrides: packaging/linux/debian/lintian-overrides)"
else
  grep -v '^running with root privileges' "$WORK/lintian.txt" >&2 || true
  fail "lintian reports errors or warnings"
fi

dpkg-deb -x "$DEB" "$WORK/tree"
desktop=("$WORK"/tree/usr/share/applications/*.desktop)
metainfo=("$WORK"/tree/usr/share/metainfo/*.metainfo.xml)
if desktop-file-validate "${desktop[0]}"; then pass "desktop-file-validate"; else fail "desktop-file-validate"; fi
if appstreamcli validate --no-net "${metainfo[0]}" >/dev/null \
    && appstreamcli validate-tree --no-net "$WORK/tree" >/dev/null; then
  pass "appstreamcli validate"
else
  appstreamcli validate --no-net "${metainfo[0]}" || true
  fail "appstreamcli validate"
fi

# --- a link planted where the package sets up its files is refused, never followed ---------------
# (on a machine where /etc/vexilo is free: a link at /etc/vexilo/fbpassword to a root-only file)
if [ "$(id -u)" -eq 0 ] && [ ! -e /etc/vexilo ] && [ ! -L /etc/vexilo ]; then
  target=$WORK/root-only
  echo "secret of root" >"$target"
  chmod 0600 "$target"
  mkdir -p /etc/vexilo
  ln -s "$target" /etc/vexilo/fbpassword
  WE_INSTALLED=1
  if apt install "$DEB" >"$WORK/planted.out" 2>&1; then
    fail "the package was configured over a link planted at /etc/vexilo/fbpassword"
  elif grep -q "/etc/vexilo/fbpassword is a symbolic link" "$WORK/planted.out"; then
    pass "a link planted at /etc/vexilo/fbpassword is refused"
  else
    cat "$WORK/planted.out" >&2
    fail "the install over a planted link failed without saying why"
  fi
  if [ "$(stat -c '%U:%G %a' "$target")" = "root:root 600" ] && [ "$(cat "$target")" = "secret of root" ]; then
    pass "the link's target is untouched"
  else
    fail "the link's target changed: $(stat -c '%U:%G %a' "$target")"
  fi
  rm -f /etc/vexilo/fbpassword
  apt purge vexilo >/dev/null 2>&1 || "${SUDO[@]}" dpkg --purge vexilo >/dev/null 2>&1 || true
  WE_INSTALLED=
  rm -rf /etc/vexilo
fi

# --- install --------------------------------------------------------------------------------------
WE_INSTALLED=1
apt install "$DEB"
installed || { echo "package-test: FAIL: apt-get did not install the package" >&2; exit 1; }
dpkg-query -L vexilo >"$WORK/files"

# The version as the window's caption shows it, the same for every program; no display needed.
version_of() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" --version </dev/null; }
cli_version=$(version_of /usr/bin/vexilo-cli) || true
if [[ "$cli_version" =~ ^vexilo-cli\ [0-9]+(\.[0-9]+)+$ ]]; then
  pass "$cli_version"
else
  fail "vexilo-cli --version printed '$cli_version'"
fi
for p in vexilo vexilo-access-code; do
  v=$(version_of "/usr/bin/$p") || true
  if [ "$v" = "$p ${cli_version#vexilo-cli }" ]; then pass "$v"; else fail "$p --version printed '$v'"; fi
  if /usr/bin/$p --help </dev/null | grep -Eq "^(uso|usage): $p"; then pass "$p --help"; else fail "$p --help"; fi
done

if man -w vexilo-cli >/dev/null 2>&1 && MANWIDTH=80 man vexilo-cli 2>/dev/null | grep -q 'vexilo-cli scan'; then
  pass "man vexilo-cli"
else
  fail "man vexilo-cli does not open"
fi
if grep -qx 'Name=Vexilo' /usr/share/applications/*vexilo*.desktop; then
  pass "desktop entry names Vexilo"
else
  fail "no desktop entry with Name=Vexilo"
fi

# The settings' folder and files of the installation: only root writes in /etc/vexilo; Conf.ini
# and the password file are the group's to read, nobody else's (see postinst).
for entry in "/etc/vexilo root:vexilo 2750" "/opt/keru root:vexilo 2770" \
    "/etc/vexilo/Conf.ini root:vexilo 660" "/etc/vexilo/fbpassword root:vexilo 640"; do
  set -- $entry
  got=$(stat -c '%U:%G %a' "$1" 2>/dev/null || echo missing)
  if [ "$got" = "$2 $3" ] && [ ! -L "$1" ]; then pass "$1 is $got"; else fail "$1 is $got, not $2 $3"; fi
done

# A headless scan by an ordinary user, from the installed files and the fixed settings' paths,
# with a home folder of its own that must stay empty.
mkdir -p "$WORK/scan" "$WORK/home"
cp "$ROOT"/tests/fixtures/nfce/scan/* "$WORK/scan/"
chmod -R a+rX "$WORK/scan"
runner=()
if id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
  chown nobody "$WORK/home"
  runner=("${SUDO[@]}" setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
if "${runner[@]}" env -i PATH=/usr/bin:/bin HOME="$WORK/home" LC_ALL=C.UTF-8 \
    vexilo-cli scan "$WORK/scan" >"$WORK/scan.out" 2>"$WORK/scan.err" </dev/null; then
  if diff -u "$ROOT/tests/fixtures/nfce/scan.expected" "$WORK/scan.out"; then
    pass "vexilo-cli scan of $(find "$WORK/scan" -iname '*.xml' | wc -l) files gives the expected grid"
  else
    fail "vexilo-cli scan printed another grid"
  fi
else
  cat "$WORK/scan.err" >&2
  fail "vexilo-cli scan failed"
fi
if [ -z "$(ls -A "$WORK/home")" ]; then pass "nothing written into the home folder"; else
  fail "the scan wrote into the home folder: $(ls -A "$WORK/home" | tr '\n' ' ')"
fi
if "${runner[@]}" vexilo-cli scan /no/such/folder >/dev/null 2>"$WORK/usage.err" </dev/null; then
  fail "vexilo-cli scan of a missing folder succeeded"
elif grep -q '^uso: vexilo-cli' "$WORK/usage.err"; then
  pass "a usage error prints the usage"
else
  fail "a usage error printed no usage"
fi

# A member of group vexilo writes the settings file into the settings' folder; purge removes it.
if [ ${#runner[@]} -gt 0 ]; then
  member=("${SUDO[@]}" setpriv --reuid=nobody --regid="$(id -g nobody)" --groups="$(getent group vexilo | cut -d: -f3)")
else
  member=()
fi
if "${member[@]}" env -i PATH=/usr/bin:/bin HOME="$WORK/home" vexilo-access-code reset </dev/null 2>"$WORK/code.err" \
    && [ "$(stat -c %G /etc/vexilo/Conf.ini 2>/dev/null)" = vexilo ]; then
  pass "a member of group vexilo writes /etc/vexilo/Conf.ini"
else
  cat "$WORK/code.err" >&2
  fail "vexilo-access-code reset did not write /etc/vexilo/Conf.ini of group vexilo"
fi

# --- purge ----------------------------------------------------------------------------------------
apt purge vexilo
WE_INSTALLED=
if installed || dpkg-query -W -f='${Status}' vexilo 2>/dev/null | grep -q 'config-files'; then
  fail "the package is still known to dpkg after the purge"
fi
left=0
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # Shared folders (/usr/bin, /opt, /usr/share/man/man1 ...) stay; the package's own go.
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    case "$path" in *vexilo* | /opt/keru) ;; *) continue ;; esac
  fi
  echo "package-test: left after the purge: $path" >&2
  left=$((left + 1))
done <"$WORK/files"
for dir in /etc/vexilo /opt/keru; do
  if [ -e "$dir" ] && ! grep -qx "$dir" "$WORK/files"; then
    echo "package-test: left after the purge: $dir" >&2
    left=$((left + 1))
  fi
  if dpkg-statoverride --list "$dir" >/dev/null; then fail "the owner and mode of $dir are still overridden"; fi
done
if [ "$left" -eq 0 ]; then pass "no file of the package is left"; else fail "$left files of the package are left"; fi

if [ "$failures" -ne 0 ]; then
  echo "package-test: $failures checks failed" >&2
  exit 1
fi
echo "package-test: all checks passed"
