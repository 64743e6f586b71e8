#!/usr/bin/env bash
# Installs every Debian package Vexilo needs to build, test and run.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo -E); fi

PACKAGES=(
  build-essential cmake pkg-config git
  # scripts/check-format.sh
  clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  # Qt's own texts (dialogs, buttons, the calendar) in Portuguese
  qt6-translations-l10n
  libgtest-dev libgmock-dev
  libxml2-dev libsqlite3-dev libarchive-dev libxlsxwriter-dev
  libfbclient2 firebird-dev firebird3.0-server firebird3.0-server-core firebird3.0-utils
  fonts-dejavu-core xvfb xauth
  # the reports' tests: the spreadsheet read back (openpyxl), the PDF's text and pages
  python3-openpyxl poppler-utils
  # the Debian package (cpack -G DEB) and its test, scripts/package-test.sh
  dpkg-dev file lintian desktop-file-utils appstream man-db adduser util-linux
  # packaging/icons/render.sh
  librsvg2-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
# The server package asks for the SYSDBA password of a new installation; answer it so the
# install never prompts. The test script sets its own password on the running server.
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password ${VEXILO_FB_INSTALL_PASSWORD:-masterkey}" \
  | "${SUDO[@]}" debconf-set-selections
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
