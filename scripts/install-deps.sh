#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the demo back office
# and the screenshots need. Idempotent: does nothing when all are present.
set -euo pipefail

PKGS=(
  g++ cmake ninja-build pkg-config openssl ca-certificates git
  qt6-base-dev libqt6svg6 qcoro-qt6-dev nlohmann-json3-dev qtkeychain-qt6-dev
  libcpp-httplib-dev libssl-dev libsqlite3-dev libbenchmark-dev
  gnome-keyring dbus-x11 libsecret-1-0
  xvfb xauth imagemagick fonts-dejavu-core fonts-noto-core poppler-utils
  cups-daemon cups-client printer-driver-cups-pdf
  libgl-dev libxkbcommon-dev
  clang-format-16 dpkg-dev file lintian desktop-file-utils
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
