#!/usr/bin/env bash
# Every table route of one sheet, each run pinned to two CPUs as on a small shared machine:
#   - a workbook of ROWS rows x 10 numbers (numbers.xlsx) to each of its targets (xlsx is
#     the Compress row), the same numbers as an ODS, and the CSV and JSON qv makes of the
#     workbook to each of theirs;
#   - a workbook of 100,000 overlapping merges (merges.xlsx) to CSV, HTML and JSON.
# Bound: each run under 10 s and 1 GiB of peak memory. One run each (wall seconds and peak
# resident KiB from /usr/bin/time, the largest of the command's processes).
#
# Run:   bench/tables/sheet_routes.sh
# Needs: python3, taskset (util-linux), /usr/bin/time
# Env:   QV       qv binary; default build/release/bin/qv
#        ROWS     rows of the numbers sheet (default 60000)
#        CPUS     the CPU list for taskset (default 0,1)
#        RESULTS  where the markdown table goes (default bench/tables/RESULTS-sheet-routes.md)
#        KEEP=1   keep the work folder
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
rows=${ROWS:-60000}
cpus=${CPUS:-0,1}
results=${RESULTS:-$here/RESULTS-sheet-routes.md}
readonly BOUND_S=10 BOUND_KIB=$((1024 * 1024))

command -v taskset >/dev/null || die "taskset is missing (apt-get install util-linux)"
need_time
find_qv
make_work sheet-routes

echo "== making inputs in $work"
python3 "$here/make_sheets.py" "$work" "$rows"
mkdir -p "$work/made"
for t in csv json; do "$QV" convert "$work/numbers.xlsx" "$t" --save-dir "$work/made" >/dev/null; done
mv "$work/made/numbers.csv" "$work/made/numbers.json" "$work/"

routes=(
  numbers.xlsx:csv numbers.xlsx:txt numbers.xlsx:json numbers.xlsx:html numbers.xlsx:md numbers.xlsx:xlsx
  numbers.ods:csv numbers.ods:json numbers.ods:html numbers.ods:md
  numbers.csv:xlsx numbers.csv:json numbers.csv:html numbers.csv:md
  numbers.json:xlsx numbers.json:csv numbers.json:html numbers.json:md
  merges.xlsx:csv merges.xlsx:html merges.xlsx:json
)
table=""
worst=0
for route in "${routes[@]}"; do
  src=${route%%:*} target=${route##*:}
  out=$work/out && rm -rf "$out" && mkdir "$out"
  status=0
  taskset -c "$cpus" /usr/bin/time -f "%e %M" -o "$work/time" "$QV" convert "$work/$src" "$target" --save-dir "$out" \
    >"$work/stdout" 2>&1 || status=$?
  read -r secs kib <"$work/time"
  met=$(awk -v s="$secs" -v k="$kib" -v bs=$BOUND_S -v bk=$BOUND_KIB 'BEGIN { print (s < bs && k < bk) ? "yes" : "**no**" }')
  result=$([[ $status == 0 ]] && echo "converted, $(du -b "$out"/* | cut -f1) bytes" || echo "refused: $(tail -1 "$work/stdout")")
  echo "$src -> $target: $secs s, $kib KiB, $result"
  table+="| $src → $target | $secs | $(awk -v k="$kib" 'BEGIN { printf "%.0f", k / 1024 }') | $met | $result |"$'\n'
  worst=$(awk -v a="$worst" -v b="$secs" 'BEGIN { print (b > a) ? b : a }')
done

{
  echo "# Table routes of one sheet on two CPUs"
  echo
  echo "Written by \`bench/tables/sheet_routes.sh\` (one run each, \`taskset -c $cpus\`; bound: under $BOUND_S s and 1 GiB)."
  echo
  echo "| route | wall s | peak MiB | within bound | result |"
  echo "| --- | ---: | ---: | --- | --- |"
  printf '%s' "$table"
  echo
  echo "- numbers.xlsx: $rows rows × 10 numbers, $(du -b "$work/numbers.xlsx" | cut -f1) bytes; numbers.ods the same numbers as LibreOffice lays them out, $(du -b "$work/numbers.ods" | cut -f1) bytes; numbers.csv and numbers.json are qv's own conversions of the workbook. merges.xlsx: 2,000 rows × 26 numbers under 100,000 merges A1:Z1000, A2:Z1001, …"
  echo "- Slowest route: $worst s."
  echo "- Load average when done: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (other work on the machine counts in the wall time)."
} >"$results.new"
publish_results
