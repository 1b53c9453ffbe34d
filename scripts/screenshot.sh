#!/usr/bin/env bash
# Saves docs/screenshot.png: the screen at 900 by 650 with three source folders, a target folder
# and a plan on show, made from a small folder of real JPEG files under a virtual X server; and
# docs/screenshot-confirmation.png with the plan confirmation dialog open over it.
# Needs xvfb and imagemagick besides the build packages (installed here when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
missing=()
for package in xvfb xauth imagemagick; do
  if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} > 0)); then
  as_root=()
  [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
fi

cmake --preset release >/dev/null
cmake --build --preset release -j6 --target tavrine_screenshot

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fixture="$scratch/Pictures"

# One small JPEG of a solid colour; the file name carries the capture date (the one naming
# pattern from which dates are read: IMG-YYYYMMDD-WAnnnn).
photo() {
  mkdir -p "$(dirname "$2")"
  convert -size 96x64 "xc:$1" -quality 85 "$2"
}

phone="$fixture/Phone backup"
camera="$fixture/Camera/Day trips"
archive="$fixture/Old archive"
target="$fixture/Photo library"
mkdir -p "$target"
photo '#2e7d5b' "$phone/DCIM/IMG-20240518-WA0001.jpg"
photo '#3f6375' "$phone/DCIM/IMG-20240518-WA0002.jpg"
photo '#b5651d' "$phone/DCIM/IMG-20240601-WA0003.jpg"
photo '#6a4c93' "$phone/Screenshots/IMG-20240702-WA0004.jpg"
photo '#8a9a5b' "$camera/2023/Zoo/IMG-20230812-WA0005.jpg"
photo '#c0392b' "$camera/2023/Zoo/IMG-20230812-WA0006.jpg"
photo '#1f618d' "$camera/Lake/IMG-20220704-WA0007.jpg"
# Copies of the same content: they become duplicate groups.
cp "$phone/DCIM/IMG-20240518-WA0001.jpg" "$archive/IMG-20240518-WA0001.jpg" 2>/dev/null ||
  { mkdir -p "$archive" && cp "$phone/DCIM/IMG-20240518-WA0001.jpg" "$archive/"; }
cp "$camera/2023/Zoo/IMG-20230812-WA0005.jpg" "$archive/zoo copy.jpg"
cp "$camera/2023/Zoo/IMG-20230812-WA0005.jpg" "$archive/IMG-20230812-WA0005 (2).jpg"
photo '#7f8c8d' "$archive/scans/IMG_20190101_000000.jpg"

mkdir -p docs
xvfb-run -a -s "-screen 0 900x650x24" \
  build/release/tools/screenshot/tavrine_screenshot \
  --source "$phone" --source "$fixture/Camera" --source "$archive" --target "$target" \
  --app-data "$scratch/app-data" \
  --dialog-out docs/screenshot-confirmation.png --out docs/screenshot.png
echo "Saved docs/screenshot.png and docs/screenshot-confirmation.png"
