#!/usr/bin/env bash
# Renders the pictures in images/ from their sources in src/ (needs rsvg-convert and ImageMagick).
set -euo pipefail
cd "$(dirname "$0")"
magick=/usr/bin/convert
mkdir -p images
for svg in src/img??-*.svg; do
    name=$(basename "$svg" .svg)
    index=${name:3:2}
    rsvg-convert -w 16 -h 16 "$svg" -o "images/image$index.png"
    # Pictures 6 and 9 keep soft edges; the others get a hard 1-bit mask.
    if [ "$index" != 06 ] && [ "$index" != 09 ]; then
        $magick "images/image$index.png" -channel A -threshold 50% +channel "PNG32:images/image$index.png"
    fi
done
rsvg-convert -w 32 -h 32 src/appicon.svg -o images/appicon.png
$magick images/appicon.png -channel A -threshold 50% +channel -colors 16 images/appicon.ico
rsvg-convert -w 1104 -h 265 src/banner.svg -o /tmp/quelvora-banner.png
$magick /tmp/quelvora-banner.png -background white -flatten -quality 92 images/banner.jpg
rsvg-convert -w 600 -h 300 src/splash.svg -o /tmp/quelvora-splash.png
$magick /tmp/quelvora-splash.png -background white -flatten -interlace Plane -quality 90 images/splash.jpg
rm -f /tmp/quelvora-banner.png /tmp/quelvora-splash.png
