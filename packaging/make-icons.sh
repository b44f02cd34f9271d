#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its SVG. The PNGs are
# committed, so the build needs no SVG renderer; run this again after
# changing the SVG (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
svg="$here/icons/hicolor/scalable/apps/org.qorvane.Client.svg"
for size in 16 22 24 32 48 64 128 256; do
    dir="$here/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$dir/org.qorvane.Client.png" "$svg"
done
