#!/usr/bin/env bash
# Renders the pictures in images/ from their sources in src/ (needs rsvg-convert and ImageMagick): each at its
# logical size and at two and three times that size ("@2x", "@3x"), which Qt picks on high-density screens.
set -euo pipefail
cd "$(dirname "$0")"
magick=/usr/bin/convert
mkdir -p images
rm -f images/*.png images/*.jpg
scaled() { # name suffix for a scale factor
    [ "$1" = 1 ] && echo "" || echo "@${1}x"
}
for scale in 1 2 3; do
    s=$(scaled $scale)
    for svg in src/img??-*.svg; do
        name=$(basename "$svg" .svg)
        rsvg-convert -w $((16 * scale)) -h $((16 * scale)) "$svg" -o "images/image${name:3:2}$s.png"
    done
    rsvg-convert -w $((1104 * scale)) -h $((265 * scale)) src/banner.svg -o /tmp/quelvora-banner.png
    $magick /tmp/quelvora-banner.png -background white -flatten -quality 90 "images/banner$s.jpg"
    rsvg-convert -w $((600 * scale)) -h $((300 * scale)) src/splash.svg -o /tmp/quelvora-splash.png
    $magick /tmp/quelvora-splash.png -background white -flatten -interlace Plane -quality 90 "images/splash$s.jpg"
done
# The program icon at the sizes a desktop asks for.
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w $size -h $size src/appicon.svg -o "images/appicon-$size.png"
done
rsvg-convert -w 32 -h 32 src/appicon.svg -o /tmp/quelvora-appicon.png
$magick /tmp/quelvora-appicon.png -colors 16 images/appicon.ico
rm -f /tmp/quelvora-banner.png /tmp/quelvora-splash.png /tmp/quelvora-appicon.png
