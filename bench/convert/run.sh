#!/usr/bin/env bash
# Conversion engine benchmarks: `qv convert` side by side with ImageMagick's `convert`
# and Poppler's `pdftoppm`, in one hyperfine run, on the same generated files.
#
# What it measures (median wall time of RUNS runs each, plus one run under
# /usr/bin/time for peak memory):
#   - a 12-megapixel (4000x3000) photo-like picture, JPEG -> PNG and PNG -> JPEG:
#     qv convert vs convert, on all cores and pinned to two with taskset -c 0,1;
#   - a 20-page Letter PDF of text, pictures and charts -> one PNG per page at 144 dpi
#     (the engine renders at 2 pixels per point): qv convert vs pdftoppm -png -r 144,
#     pinned to two cores and on all;
#   - the peak RSS of every qv run, less qv's idle footprint (a conversion of an 8x8
#     PNG), against three decoded images' worth: 3 x w x h x 4 bytes, where a PDF's
#     decoded image is one page at 144 dpi.
# convert is held to the PNG and JPEG settings of a plain qv conversion (deflate 6,
# JPEG quality 75); pdftoppm and qv both write pages at deflate 9. Output sizes are
# reported beside the times: the encoders are compared at equal output size.
# Targets (ratio = qv / reference): picture conversions at most 0.67 (1.5x faster
# than convert) on all cores and on two, PDF pages at most 0.4 of pdftoppm on two
# cores, memory within the budget.
#
# Inputs are made fresh each run by make_inputs.cpp (beside this script; seeded, so
# the same bytes every time) and encoded to JPEG/PNG by ImageMagick.
#
# Run:   bench/convert/run.sh
# Needs: hyperfine imagemagick poppler-utils time jq g++ taskset (util-linux), >= 2 cores.
# Env:   QV       qv binary to measure; default build/release/bin/qv, built with the
#                 release preset when missing (when that build is broken, configure a
#                 tree of your own with -DCMAKE_BUILD_TYPE=Release and pass its bin/qv)
#        RUNS     runs per command (default 5)
#        IM       ImageMagick's convert (default /usr/bin/convert)
#        RESULTS  where the markdown table goes (default bench/convert/RESULTS.md)
#        KEEP=1   keep the work folder with the inputs and outputs
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
runs=${RUNS:-5}
im=${IM:-/usr/bin/convert}
results=${RESULTS:-$here/RESULTS.md}

for tool in hyperfine pdftoppm pdfinfo jq g++ taskset; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install hyperfine poppler-utils jq g++ util-linux)"
done
need_time
"$im" -version 2>/dev/null | grep -q ImageMagick || die "$im is not ImageMagick's convert (apt-get install imagemagick)"
(( $(nproc) >= 2 )) || die "two cores are needed for the PDF comparison"

find_qv

make_work convert

# --- inputs -------------------------------------------------------------------------
readonly W=4000 H=3000 PAGE_W=1224 PAGE_H=1584 PAGES=20
echo "== making inputs in $work"
g++ -O2 -std=c++20 -I "$root/bench" -o "$work/make_inputs" "$here/make_inputs.cpp"
"$work/make_inputs" photo $W $H 1 "$work/photo.ppm"
"$im" "$work/photo.ppm" -quality 92 "$work/photo.jpg"
"$im" "$work/photo.ppm" "$work/photo.png"
"$work/make_inputs" photo 1200 900 2 "$work/wide.ppm"
"$work/make_inputs" photo 900 1200 3 "$work/tall.ppm"
"$im" "$work/wide.ppm" -quality 85 "$work/wide.jpg"
"$im" "$work/tall.ppm" -quality 85 "$work/tall.jpg"
"$work/make_inputs" pdf $PAGES "$work/doc.pdf" "$work/wide.jpg" 1200 900 "$work/tall.jpg" 900 1200
"$im" -size 8x8 xc:red "$work/tiny.png"
rm -f "$work"/*.ppm
pdfinfo "$work/doc.pdf" | grep -q "^Pages: *$PAGES\$" || die "the generated PDF does not have $PAGES pages"

# convert is held to the settings qv uses for a plain conversion: PNG at deflate level 6
# with adaptive filtering ("-quality 65"), JPEG at quality 75.
out=$work/out
qv_cmd() { echo "$(q "$QV") convert $(q "$work/$1") $2 --save-dir $(q "$out")"; }
pin="taskset -c 0,1"
declare -A cmd=(
  [qv_j2p]="$(qv_cmd photo.jpg png)"
  [im_j2p]="$(q "$im") $(q "$work/photo.jpg") -quality 65 $(q "$out/photo.png")"
  [qv_p2j]="$(qv_cmd photo.png jpg)"
  [im_p2j]="$(q "$im") $(q "$work/photo.png") -quality 75 $(q "$out/photo.jpg")"
  [imd_j2p]="$(q "$im") $(q "$work/photo.jpg") $(q "$out/photo.png")"
  [imd_p2j]="$(q "$im") $(q "$work/photo.png") $(q "$out/photo.jpg")"
  [qv2_j2p]="$pin $(qv_cmd photo.jpg png)"
  [im2_j2p]="$pin $(q "$im") $(q "$work/photo.jpg") -quality 65 $(q "$out/photo.png")"
  [qv2_p2j]="$pin $(qv_cmd photo.png jpg)"
  [im2_p2j]="$pin $(q "$im") $(q "$work/photo.png") -quality 75 $(q "$out/photo.jpg")"
  [qv_pdf]="$pin $(qv_cmd doc.pdf png)"
  [pp_pdf]="$pin pdftoppm -png -r 144 $(q "$work/doc.pdf") $(q "$out/page")"
  [qva_pdf]="$(qv_cmd doc.pdf png)"
  [ppa_pdf]="pdftoppm -png -r 144 $(q "$work/doc.pdf") $(q "$out/page")"
)
# Each qv command runs beside its reference, so load on the machine falls on both.
order=(qv_j2p im_j2p qv2_j2p im2_j2p imd_j2p qv_p2j im_p2j qv2_p2j im2_p2j imd_p2j qv_pdf pp_pdf qva_pdf ppa_pdf)

# --- time ---------------------------------------------------------------------------
time_commands

# --- memory -------------------------------------------------------------------------
# Peak RSS in KiB of one run of a command, from a fresh output folder.
peak_kib() {
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f %M -o "$work/rss" bash -c "$1" >/dev/null
  cat "$work/rss"
}
echo "== peak memory"
declare -A rss bytes
for key in "${order[@]}"; do
  rss[$key]=$(peak_kib "${cmd[$key]}")
  bytes[$key]=$(du -cb "$out"/* | tail -1 | cut -f1)
done
pages_written=$(ls "$out" | grep -c '^page-.*\.png$' || true)
rss[qv_pdf]=$(peak_kib "${cmd[qv_pdf]}")
qv_pages=$(ls "$out" | grep -c '^doc-p[0-9]*\.png$' || true)
[[ $qv_pages == "$PAGES" && $pages_written == "$PAGES" ]] || die "expected $PAGES pages, got qv $qv_pages, pdftoppm $pages_written"
idle=$(peak_kib "$(qv_cmd tiny.png jpg)")

# --- table --------------------------------------------------------------------------
kb() { echo $(( bytes[$1] / 1024 )); }
secs() { printf '%.2f' "$(median "$1")"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
row() {  # label qv-key ref-key ref-name time-target decoded-w decoded-h
  local label=$1 qk=$2 rk=$3 ref=$4 want=$5 dw=$6 dh=$7
  local tq tr ratio time_ok budget net mem_ok
  tq=$(median "$qk"); tr=$(median "$rk")
  ratio=$(awk -v a="$tq" -v b="$tr" 'BEGIN { printf "%.2f", a / b }')
  time_ok=$(awk -v r="$ratio" -v w="$want" 'BEGIN { print (r <= w) ? "yes" : "no" }')
  budget=$(( 3 * dw * dh * 4 / 1024 ))
  net=$(( rss[$qk] - idle ))
  mem_ok=$( (( net <= budget )) && echo yes || echo no)
  printf '| %s | %.2f | %s %.2f | %s× (≤ %s: %s) | %s (%s over idle) | %s | %s |\n' "$label" "$tq" "$ref" "$tr" \
    "$ratio" "$want" "$time_ok" "$(mib "${rss[$qk]}")" "$(mib "$net")" "$(mib "$budget")" "$mem_ok"
}
{
  echo "# Conversion engine benchmarks"
  echo
  echo "Written by \`bench/convert/run.sh\` ($runs runs per command, median wall seconds; ratio = qv / reference)."
  echo
  echo "| case | qv s | reference s | ratio, target | qv peak MiB | budget MiB | memory |"
  echo "| --- | ---: | ---: | --- | ---: | ---: | --- |"
  row "JPEG → PNG, ${W}×${H}" qv_j2p im_j2p convert 0.67 $W $H
  row "JPEG → PNG, ${W}×${H}, 2 cores" qv2_j2p im2_j2p convert 0.67 $W $H
  row "PNG → JPEG, ${W}×${H}" qv_p2j im_p2j convert 0.67 $W $H
  row "PNG → JPEG, ${W}×${H}, 2 cores" qv2_p2j im2_p2j convert 0.67 $W $H
  row "PDF, $PAGES pages → PNG at 144 dpi, 2 cores" qv_pdf pp_pdf pdftoppm 0.4 $PAGE_W $PAGE_H
  row "PDF, $PAGES pages → PNG at 144 dpi" qva_pdf ppa_pdf pdftoppm 0.4 $PAGE_W $PAGE_H
  echo
  echo "- qv's idle footprint (an 8×8 PNG to JPEG): $(mib "$idle") MiB; \"over idle\" is what the conversion adds, and the memory target is judged on it."
  echo "- Budget: three decoded images' worth, 3 × w × h × 4 bytes; for the PDF, w × h is one page at 144 dpi (${PAGE_W}×${PAGE_H})."
  echo "- convert runs at qv's settings: PNG deflate level 6 with adaptive filtering (\`-quality 65\`), JPEG quality 75 (convert also optimises its Huffman tables, hence its smaller JPEG). Output bytes, qv / reference: $(kb qv_j2p) / $(kb im_j2p) KiB, $(kb qv_p2j) / $(kb im_p2j) KiB, $(kb qv_pdf) / $(kb pp_pdf) KiB (all pages)."
  echo "- convert at its own defaults (PNG deflate 7, JPEG quality 92): $(secs imd_j2p) s for JPEG → PNG, $(secs imd_p2j) s for PNG → JPEG."
  echo "- The PDF run renders on two threads (one per usable CPU, one document each): $(mib $(( (rss[qv_pdf] - idle) / 2 ))) MiB over idle per thread."
  echo "- Reference peaks, for comparison: convert $(mib "${rss[im_j2p]}") / $(mib "${rss[im_p2j]}") MiB, pdftoppm $(mib "${rss[pp_pdf]}") MiB."
  echo "- Load average when done: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows both sides alike, the pinned PDF pair most)."
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); $("$im" -version | head -1 | cut -d' ' -f2-3); pdftoppm $(pdftoppm -v 2>&1 | head -1 | awk '{print $3}'); $(hyperfine --version)."
} > "$results.new"
publish_results
