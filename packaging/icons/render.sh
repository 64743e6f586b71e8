#!/usr/bin/env bash
# Renders the PNG sizes of the icon (hicolor/NxN/vexilo.png) and the Windows icon vexilo.ico from
# vexilo.svg. Run it after changing the SVG and commit the results; the build only installs them.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
SIZES=(16 22 24 32 48 64 128 256)
for s in "${SIZES[@]}"; do
  mkdir -p "hicolor/${s}x${s}"
  rsvg-convert -w "$s" -h "$s" vexilo.svg -o "hicolor/${s}x${s}/vexilo.png"
done
# ImageMagick through its versioned name: a convert earlier on PATH may be a stand-in.
CONVERT=$(command -v convert-im6.q16 || command -v magick || command -v convert)
"$CONVERT" hicolor/16x16/vexilo.png hicolor/24x24/vexilo.png hicolor/32x32/vexilo.png \
  hicolor/48x48/vexilo.png hicolor/256x256/vexilo.png vexilo.ico
