#!/usr/bin/env bash
# Renders the committed PNG icons and the default watermark from their SVG sources (needs rsvg-convert, Debian package
# librsvg2-bin). Run after editing an SVG in resources/icons and commit the result.
set -euo pipefail
icons="$(cd "$(dirname "${BASH_SOURCE[0]}")/../resources/icons" && pwd)"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$icons/png/$size"
    for svg in "$icons"/*.svg; do
        name="$(basename "$svg" .svg)"
        # The mode icons are only wanted at menu and launcher sizes.
        if [ "$name" != vellumo ] && [ "$size" -gt 48 ]; then continue; fi
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$icons/png/$size/$name.png"
    done
done
res="$(dirname "$icons")"
rsvg-convert -w 132 -h 40 "$res/watermark.svg" -o "$res/Watermarks/Vellumo_new.png"
