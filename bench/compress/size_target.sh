#!/usr/bin/env bash
# Compress under a size target: `qv convert X <same ext> --max-kb K` on a 1.8 MB Word
# document of photos and page screenshots and on a PowerPoint deck of photos, the target
# a third of the file, on all cores and pinned to two (taskset -c 0,1). With BASE set to
# another qv binary (an older build) both run side by side in the same hyperfine run.
#
# Target: within 2 s for the Word document; the quality found reported beside it.
# A section "## Where the time goes" written by hand at the end of RESULTS survives a
# rerun; the rest of the file is rewritten.
#
# Run:   bench/compress/size_target.sh
# Needs: hyperfine jq g++ libjpeg-dev python3 poppler-utils (pdftoppm) taskset, >= 2 cores.
# Env:   QV       qv binary to measure (default build/release/bin/qv)
#        BASE     a second qv binary to run beside it (optional)
#        RUNS     runs per command (default 5)
#        RESULTS  where the table goes (default bench/compress/RESULTS-size-target.md)
#        KEEP=1   keep the work folder
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
runs=${RUNS:-5}
results=${RESULTS:-$here/RESULTS-size-target.md}
for tool in hyperfine jq g++ python3 pdftoppm taskset; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done
find_qv
make_work size-target

echo "== making inputs in $work"
g++ -O2 -std=c++20 -I "$root/bench" -o "$work/make_photo" "$here/make_photo.cpp" -ljpeg || die "make_photo needs libjpeg-dev"
"$work/make_photo" 1600 1200 3 92 "$work/p1.jpg"
"$work/make_photo" 1600 1200 5 92 "$work/p2.jpg"
"$work/make_photo" 2000 1500 4 90 "$work/p3.jpg"
"$QV" typst "$here/text.typ" "$work/text.pdf" >/dev/null
pdftoppm -r 110 -f 1 -l 2 -png "$work/text.pdf" "$work/shot"
python3 "$here/make_docx.py" "$work/report.docx" "$work/p1.jpg" "$work/shot-001.png" "$work/p2.jpg" "$work/p3.jpg" \
  "$work/shot-002.png"
python3 "$here/make_pptx.py" "$work/deck.pptx" "$work/p1.jpg" "$work/p2.jpg" "$work/p3.jpg"

out=$work/out
declare -A target
for f in report.docx deck.pptx; do target[$f]=$(( $(stat -c %s "$work/$f") / 1024 / 3 )); done
declare -A cmd
order=()
for who in qv base; do
  bin=$QV
  if [[ $who == base ]]; then
    [[ -n ${BASE:-} ]] || continue
    bin=$BASE
  fi
  for f in report.docx deck.pptx; do
    line="$(q "$bin") convert $(q "$work/$f") ${f##*.} --max-kb ${target[$f]} --save-dir $(q "$out")"
    cmd[${who}_${f%%.*}]=$line
    cmd[${who}2_${f%%.*}]="taskset -c 0,1 $line"
    order+=("${who}_${f%%.*}" "${who}2_${f%%.*}")
  done
done
time_commands

echo "== answers"
declare -A answer
for key in "${order[@]}"; do
  rm -rf "$out" && mkdir "$out"
  answer[$key]=$(bash -c "${cmd[$key]}" | jq -r '"\(.bytes) bytes, quality \(.quality // "null")"')
done

{
  echo "# Compress under a size target"
  echo
  echo "Written by \`bench/compress/size_target.sh\` ($runs runs per command, median wall seconds)."
  echo
  echo "| input | target | command | s | answer |"
  echo "| --- | ---: | --- | ---: | --- |"
  for f in report.docx deck.pptx; do
    for key in "${order[@]}"; do
      [[ $key == *_${f%%.*} ]] || continue
      printf '| %s, %s KiB | %s KiB | %s | %.2f | %s |\n' "$f" "$(( $(stat -c %s "$work/$f") / 1024 ))" "${target[$f]}" \
        "$key" "$(median "$key")" "${answer[$key]}"
    done
  done
  echo
  echo "- qv: \`$QV\`${BASE:+; base: \`$BASE\`}. Keys ending in 2 run pinned to two cores."
  echo "- The document: three camera-like photos (1600×1200 and 2000×1500, JPEG quality 90–92) and two page screenshots (PNG, 110 dpi), made by make_photo.cpp, \`qv typst text.typ\` and pdftoppm, packed by make_docx.py; the deck: the three photos, one a slide (make_pptx.py)."
  echo "- Target: the Word document within 2 s: $(printf '%.2f' "$(median qv_report)") s on all cores, $(printf '%.2f' "$(median qv2_report)") s on two."
  echo "- Load average when done: $(cut -d' ' -f1-3 /proc/loadavg). Machine: $(nproc) cores; $(hyperfine --version)."
} > "$results.new"
publish_results
