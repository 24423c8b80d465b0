#!/usr/bin/env bash
# Writes the image fixtures the project's own writers cannot make (GIF, PSD,
# 16-bit PNG) with ImageMagick: 16 x 16 in four 8 x 8 quadrants, as
# MediaTestUtil.h's QuadPixels. GIF has no partial alpha, so its top-right
# quadrant is opaque green.
set -euo pipefail
convert="$1"
out="$2"
mkdir -p "$out"
raw="$out/quad.rgba"
rawgif="$out/quadgif.rgba"
: > "$raw"
: > "$rawgif"
for y in $(seq 0 15); do
  for x in $(seq 0 15); do
    if [ "$y" -lt 8 ] && [ "$x" -lt 8 ]; then p='\xff\x00\x00\xff'; g="$p"
    elif [ "$y" -lt 8 ]; then p='\x00\xff\x00\x80'; g='\x00\xff\x00\xff'
    elif [ "$x" -lt 8 ]; then p='\x00\x00\x00\x00'; g="$p"
    else p='\x28\x50\xc8\xff'; g="$p"
    fi
    printf "$p" >> "$raw"
    printf "$g" >> "$rawgif"
  done
done
"$convert" -size 16x16 -depth 8 "rgba:$raw" -depth 16 "PNG64:$out/quad16.png"
"$convert" -size 16x16 -depth 8 "rgba:$raw" "$out/quad.psd"
"$convert" -size 16x16 -depth 8 "rgba:$rawgif" "$out/quad.gif"
