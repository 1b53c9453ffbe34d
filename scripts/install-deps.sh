#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tavrine needs and that is
# not installed yet. Works as root (as CI runs it) or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qcoro-qt6-dev qtkeychain-qt6-dev
  libexiv2-dev libheif-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus-daemon gnome-keyring libsecret-tools tzdata
  coreutils clang-format fonts-material-design-icons-iconfont
  librsvg2-bin desktop-file-utils appstream file
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq "${missing[@]}"
