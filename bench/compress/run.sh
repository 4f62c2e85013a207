#!/usr/bin/env bash
# Compress benchmarks: `qv convert X <same ext>` (the Compress row) side by side with
# qpdf for PDFs and with a `zip -9` repack for a PPTX, in one hyperfine run, on the
# same generated files.
#
# What it measures (median wall time of RUNS runs each, then one more run of each
# command for output size, peak memory and a validity check):
#   - a picture-heavy PDF (PHOTOS_PDF camera-like photos, 2400x1600, JPEG quality 95,
#     one per page) and a text-heavy PDF (126 A4 pages of text and tables):
#     qv at quality 100 and at the default quality (75) vs
#     `qpdf --object-streams=generate --recompress-flate --compression-level=9`;
#   - a ~50 MB PPTX of PHOTOS_PPTX photos (4000x3000, quality 95, one per slide):
#     qv at quality 100 and at the default vs unzip + `zip -9` of the same entries.
# Targets: at quality 100 never larger than qpdf's output; at the default quality
# smaller than qpdf's on the picture-heavy PDF; time comparable to qpdf's, read here as
# a median at most 1.5x qpdf's. The PPTX has no target: time and size are reported.
#
# Inputs are made fresh each run with the program itself where it can: make_photo.cpp
# (beside this script; seeded, so the same bytes every time) writes the photos, `qv
# convert photo.jpg pdf --quality 95` turns each into a page and `qpdf --empty --pages`
# joins them; `qv typst text.typ` sets the text-heavy PDF; make_pptx.py packs the PPTX.
#
# Run:   bench/compress/run.sh
# Needs: hyperfine qpdf zip unzip time jq g++ libjpeg-dev (libjpeg62-turbo-dev) python3.
# Env:   QV       qv binary to measure; default build/release/bin/qv, built with the
#                 release preset when missing (when that build is broken, configure a
#                 tree of your own with -DCMAKE_BUILD_TYPE=Release and pass its bin/qv)
#        RUNS     runs per command (default 5)
#        RESULTS  where the markdown table goes (default bench/compress/RESULTS.md)
#        KEEP=1   keep the work folder with the inputs and outputs
# A section "## Where the time goes" written by hand at the end of RESULTS survives a
# rerun; the rest of the file is rewritten.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
runs=${RUNS:-5}
results=${RESULTS:-$here/RESULTS.md}

for tool in hyperfine qpdf zip unzip jq g++ python3; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install hyperfine qpdf zip unzip jq g++ python3)"
done
need_time

find_qv

make_work compress

# --- inputs -------------------------------------------------------------------------
readonly PHOTOS_PDF=12 PHOTOS_PPTX=16
echo "== making inputs in $work"
g++ -O2 -std=c++20 -I "$root/bench" -o "$work/make_photo" "$here/make_photo.cpp" -ljpeg || die "make_photo needs libjpeg-dev"
mkdir -p "$work/pages" "$work/slides"
pages=()
for i in $(seq 1 $PHOTOS_PDF); do
  "$work/make_photo" 2400 1600 $((100 + i)) 95 "$work/pages/photo$i.jpg"
  "$QV" convert "$work/pages/photo$i.jpg" pdf --quality 95 --save-dir "$work/pages" >/dev/null
  pages+=("$work/pages/photo$i.pdf")
done
qpdf --empty --pages "${pages[@]}" -- "$work/pictures.pdf"
"$QV" typst "$here/text.typ" "$work/text.pdf"
slides=()
for i in $(seq 1 $PHOTOS_PPTX); do
  "$work/make_photo" 4000 3000 "$i" 95 "$work/slides/photo$i.jpg"
  slides+=("$work/slides/photo$i.jpg")
done
python3 "$here/make_pptx.py" "$work/photos.pptx" "${slides[@]}"
rm -rf "$work/pages" "$work/slides"
[[ $(qpdf --show-npages "$work/pictures.pdf") == "$PHOTOS_PDF" ]] || die "the picture PDF does not have $PHOTOS_PDF pages"
unzip -tq "$work/photos.pptx" >/dev/null || die "the generated PPTX does not test clean"

out=$work/out
qv_cmd() { echo "$(q "$QV") convert $(q "$work/$1") ${1##*.} --save-dir $(q "$out")${2:+ --quality $2}"; }
qpdf_cmd() {
  echo "qpdf --object-streams=generate --recompress-flate --compression-level=9 $(q "$work/$1") $(q "$out/$1")"
}
# A repack: the entries as they are in the package, [Content_Types].xml first, no
# folder entries, no extra attributes.
zip_cmd="cd $(q "$work/unpacked") && unzip -q $(q "$work/photos.pptx") && zip -q -X -D -9 -r -nw $(q "$out/photos.pptx") '[Content_Types].xml' _rels docProps ppt"
declare -A cmd=(
  [qv100_pics]="$(qv_cmd pictures.pdf 100)"
  [qv_pics]="$(qv_cmd pictures.pdf)"
  [qpdf_pics]="$(qpdf_cmd pictures.pdf)"
  [qv100_text]="$(qv_cmd text.pdf 100)"
  [qv_text]="$(qv_cmd text.pdf)"
  [qpdf_text]="$(qpdf_cmd text.pdf)"
  [qv100_pptx]="$(qv_cmd photos.pptx 100)"
  [qv_pptx]="$(qv_cmd photos.pptx)"
  [zip_pptx]="$zip_cmd"
)
order=(qv100_pics qv_pics qpdf_pics qv100_text qv_text qpdf_text qv100_pptx qv_pptx zip_pptx)
fresh="rm -rf $(q "$out") $(q "$work/unpacked") && mkdir $(q "$out") $(q "$work/unpacked")"

# --- time ---------------------------------------------------------------------------
time_commands "$fresh"

# --- size, memory, validity -----------------------------------------------------------
echo "== sizes, peak memory, checks"
declare -A rss bytes info
for key in "${order[@]}"; do
  bash -c "$fresh"
  /usr/bin/time -f %M -o "$work/rss" bash -c "${cmd[$key]}" >"$work/stdout"
  rss[$key]=$(cat "$work/rss")
  written=$(find "$out" -type f | wc -l)
  [[ $written == 1 ]] || die "$key wrote $written files"
  produced=$(find "$out" -type f)
  bytes[$key]=$(stat -c %s "$produced")
  case $produced in
    *.pdf) qpdf --check "$produced" >/dev/null || [[ $? == 3 ]] || die "$key: qpdf --check fails on its output" ;;
    *.pptx) unzip -tq "$produced" >/dev/null || die "$key: the output does not test clean" ;;
  esac
  if [[ $key == qv* ]]; then
    info[$key]=$(jq -r '"quality \(.quality // "null")" + (if .note then ", “\(.note)”" else "" end)' "$work/stdout")
  fi
done
declare -A source_bytes=([pics]=$(stat -c %s "$work/pictures.pdf") [text]=$(stat -c %s "$work/text.pdf")
                         [pptx]=$(stat -c %s "$work/photos.pptx"))

# --- table --------------------------------------------------------------------------
kib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1024 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", 100 * a / b }'; }
row() {  # label key ref-key
  local label=$1 key=$2 ref=$3
  printf '| %s | %s | %s KiB (%s%%) | %.2f | %s× | %s | %s |\n' "$label" "$key" "$(kib "${bytes[$key]}")" \
    "$(pct "${bytes[$key]}" "${bytes[$ref]}")" "$(median "$key")" \
    "$(awk -v a="$(median "$key")" -v b="$(median "$ref")" 'BEGIN { printf "%.2f", a / b }')" \
    "$(mib "${rss[$key]}")" "${info[$key]:-}"
}
verdict() { [[ $1 == 1 ]] && echo "**met**" || echo "**missed**"; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? 1 : 0 }'; }
lt() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? 1 : 0 }'; }
time_ok() { le "$(median "$1")" "$(awk -v b="$(median "$2")" 'BEGIN { print 1.5 * b }')"; }
{
  echo "# Compress benchmarks"
  echo
  echo "Written by \`bench/compress/run.sh\` ($runs runs per command, median wall seconds; size and time"
  echo "relative to the reference of each group: qpdf for the PDFs, the \`zip -9\` repack for the PPTX)."
  echo
  echo "| input | command | output (of reference) | s | time / reference | peak MiB | qv's answer |"
  echo "| --- | --- | ---: | ---: | ---: | ---: | --- |"
  for g in pics text pptx; do
    ref=qpdf_$g
    [[ $g == pptx ]] && ref=zip_pptx
    case $g in
      pics) label="picture-heavy PDF, $(kib "${source_bytes[pics]}") KiB" ;;
      text) label="text-heavy PDF, $(kib "${source_bytes[text]}") KiB" ;;
      pptx) label="PPTX of photos, $(kib "${source_bytes[pptx]}") KiB" ;;
    esac
    row "$label" "qv100_$g" "$ref"
    row "" "qv_$g" "$ref"
    row "" "$ref" "$ref"
  done
  echo
  echo "Targets:"
  echo
  for g in pics text; do
    name=$([[ $g == pics ]] && echo "picture-heavy" || echo "text-heavy")
    echo "- $name, quality 100 never larger than qpdf: ${bytes[qv100_$g]} vs ${bytes[qpdf_$g]} bytes," \
      "$(verdict "$(le "${bytes[qv100_$g]}" "${bytes[qpdf_$g]}")")."
  done
  echo "- picture-heavy, default quality smaller than qpdf: ${bytes[qv_pics]} vs ${bytes[qpdf_pics]} bytes," \
    "$(verdict "$(lt "${bytes[qv_pics]}" "${bytes[qpdf_pics]}")")."
  for g in pics text; do
    name=$([[ $g == pics ]] && echo "picture-heavy" || echo "text-heavy")
    for k in qv100 qv; do
      echo "- $name, $([[ $k == qv100 ]] && echo "quality 100" || echo "default quality") time comparable" \
        "(≤ 1.5× qpdf): $(printf '%.2f' "$(median ${k}_$g)") s vs $(printf '%.2f' "$(median qpdf_$g)") s," \
        "$(verdict "$(time_ok ${k}_$g qpdf_$g)")."
    done
  done
  echo
  echo "- Inputs: the picture-heavy PDF is $PHOTOS_PDF pages, one 2400×1600 photo (JPEG quality 95) each, made with \`qv convert … pdf --quality 95\` and joined by \`qpdf --empty --pages\`; the text-heavy PDF is \`qv typst text.typ\`, $(qpdf --show-npages "$work/text.pdf") A4 pages; the PPTX has $PHOTOS_PPTX slides, one 4000×3000 photo (JPEG quality 95) each, every entry deflated at level 6."
  echo "- The PPTX repack is timed as a whole: \`unzip\` into an empty folder, then \`zip -q -X -D -9 -r\` of the same entries. zip -9 cannot shrink the photos; qv re-encodes them."
  echo "- Every PDF output passes \`qpdf --check\`; every PPTX output passes \`unzip -t\`."
  echo "- Load average when done: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows both sides alike)."
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); $(qpdf --version | head -1); $(zip -v | sed -n 2p | awk '{ print $3, $4 }'); $(hyperfine --version)."
} > "$results.new"
publish_results
