#!/usr/bin/env bash
# Capture benchmark: composition, masking, PNG encoding and writing of a
# 2560 x 1600 capture against ImageMagick's convert (see README.md).
#   bench/handrel-capture/run.sh [BUILD_DIR] [REPETITIONS]   (default: build, 7)
# BUILD_DIR must hold the handrel libraries of a non-sanitized build
# (see ../handrel-bench.sh).
source "$(dirname "$0")/../handrel-bench.sh" 7 "$@"
work="$build/bench/capture"
mkdir -p "$work/pictures"

# Window pictures: two text documents (English and Korean, NanumGothic), a
# photo-like fractal, made once.
font=/usr/share/fonts/truetype/nanum/NanumGothic.ttf
pics="$work/pictures"
if [ ! -f "$pics/mail.png" ]; then
  text=""
  for i in $(seq 1 36); do
    text+="Line $i: The quarterly report is due on Friday; 분기 보고서는 금요일까지 제출해 주세요."$'\n'
  done
  convert -size 1400x1000 xc:white -fill '#1D1D1F' -font "$font" -pointsize 20 -annotate +24+36 "$text" \
    -depth 8 "$pics/doc.png"
  convert -size 1000x700 xc:'#FBFBFD' -fill '#333333' -font "$font" -pointsize 15 -annotate +16+24 "$text" \
    -depth 8 "$pics/mail.png"
  convert -seed 7 -size 900x650 plasma:steelblue-orange -blur 0x2 -depth 8 "$pics/photo.png"
fi

out="$build/bench/capture_bench"
build_bench capture_bench.cpp "$out"
"$out" "$pics" "$work/out" "$reps"
