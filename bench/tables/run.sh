#!/usr/bin/env bash
# Table conversion benchmarks: `qv convert` side by side with LibreOffice's
# `soffice --headless --convert-to`, in one hyperfine run, on the same generated files.
#
# What it measures (median wall time of RUNS runs each, plus one run under
# /usr/bin/time for peak memory):
#   - a CSV of ROWS rows (a header and ROWS - 1 records) × 10 columns to XLSX;
#   - the XLSX of that table, made by qv's own CSV → XLSX, to CSV.
# ROWS defaults to 200000, the most rows the table routes accept (the header counts).
# Targets: qv at least 20× faster than LibreOffice (ratio = LibreOffice / qv >= 20),
# qv's peak memory under 500 MB (500,000,000 bytes).
# LibreOffice runs with a profile of its own inside the work folder, made by one
# conversion before the timed runs, and with the import and export filters spelled out
# (comma, double quote, UTF-8) so that both sides read and write the same CSV. Without
# soffice the qv side is still measured and the table says so.
#
# The CSV is made fresh each run by make_csv.py (beside this script; seeded, so the
# same bytes every time).
#
# Run:   bench/tables/run.sh
# Needs: hyperfine time jq python3; libreoffice-calc-nogui (apt-get install -y
#        --no-install-recommends libreoffice-calc-nogui) for the comparison.
# Env:   QV       qv binary to measure; default build/release/bin/qv, built with the
#                 release preset when missing (when that build is broken, configure a
#                 tree of your own with -DCMAKE_BUILD_TYPE=Release and pass its bin/qv)
#        RUNS     runs per command (default 3)
#        ROWS     rows of the CSV, header included (default 200000)
#        SOFFICE  LibreOffice's soffice (default: soffice on PATH; "none" measures qv alone)
#        RESULTS  where the markdown table goes (default bench/tables/RESULTS.md)
#        KEEP=1   keep the work folder with the inputs and outputs
# A section "## Where the time goes" written by hand at the end of RESULTS survives a
# rerun; the rest of the file is rewritten.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
runs=${RUNS:-3}
rows=${ROWS:-200000}
results=${RESULTS:-$here/RESULTS.md}
readonly COLS=10 TARGET_RATIO=20 TARGET_BYTES=500000000

for tool in hyperfine jq python3; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install hyperfine jq python3)"
done
need_time
soffice=${SOFFICE:-$(command -v soffice || true)}
[[ $soffice == none ]] && soffice=
if [[ -z $soffice ]]; then
  echo "run.sh: soffice is missing (apt-get install -y --no-install-recommends libreoffice-calc-nogui);" \
    "measuring qv alone" >&2
fi

find_qv

make_work tables

# --- inputs -------------------------------------------------------------------------
echo "== making inputs in $work"
python3 "$here/make_csv.py" "$rows" "$work/table.csv"
[[ $(wc -l <"$work/table.csv") == "$rows" ]] || die "the generated CSV does not have $rows lines"
mkdir -p "$work/made"
"$QV" convert "$work/table.csv" xlsx --save-dir "$work/made" >/dev/null
mv "$work/made/table.xlsx" "$work/table.xlsx"

out=$work/out
# Comma, double quote, UTF-8, from line 1; on export, text cells unquoted unless they
# need it and numbers as shown, as qv writes them.
csv_in="44,34,76,1"
csv_out="44,34,76,1,,0,false,true,true"
lo() {
  echo "$(q "$soffice") --headless -env:UserInstallation=$(q "file://$work/lo-profile") $*" \
    "--outdir $(q "$out")"
}
declare -A cmd=(
  [qv_c2x]="$(q "$QV") convert $(q "$work/table.csv") xlsx --save-dir $(q "$out")"
  [qv_x2c]="$(q "$QV") convert $(q "$work/table.xlsx") csv --save-dir $(q "$out")"
)
order=(qv_c2x qv_x2c)
if [[ -n $soffice ]]; then
  cmd[lo_c2x]=$(lo "--infilter=CSV:$csv_in --convert-to xlsx $(q "$work/table.csv")")
  cmd[lo_x2c]=$(lo "--convert-to $(q "csv:Text - txt - csv (StarCalc):$csv_out") $(q "$work/table.xlsx")")
  order=(qv_c2x lo_c2x qv_x2c lo_x2c)
  echo "== making LibreOffice's profile"
  mkdir -p "$out"
  bash -c "${cmd[lo_x2c]}" >/dev/null 2>&1 || die "LibreOffice could not convert the XLSX"
fi

# --- time ---------------------------------------------------------------------------
time_commands

# --- memory and outputs -------------------------------------------------------------
# Peak RSS in KiB of one run of a command (the largest of its processes), from a fresh
# output folder; the output stays in $work/kept/KEY.
echo "== peak memory"
declare -A rss bytes
mkdir -p "$work/kept"
for key in "${order[@]}"; do
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f %M -o "$work/rss" bash -c "${cmd[$key]}" >/dev/null 2>&1
  rss[$key]=$(cat "$work/rss")
  written=$(find "$out" -type f | wc -l)
  [[ $written == 1 ]] || die "$key wrote $written files"
  mv "$out" "$work/kept/$key"
  bytes[$key]=$(du -b "$work/kept/$key"/* | cut -f1)
done
same_csv="not compared: LibreOffice was not run"
if [[ -n $soffice ]]; then
  if cmp -s "$work/kept/qv_x2c/table.csv" "$work/kept/lo_x2c/table.csv"; then
    same_csv="byte for byte the same as LibreOffice's"
  else
    first=$(cmp "$work/kept/qv_x2c/table.csv" "$work/kept/lo_x2c/table.csv" 2>&1 | sed 's/^.*: //' || true)
    same_csv="not the same bytes as LibreOffice's (first difference: $first)"
  fi
fi

# --- table --------------------------------------------------------------------------
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
yes_no() { [[ $1 == 1 ]] && echo "**met**" || echo "**missed**"; }
row() {  # label qv-key lo-key
  local label=$1 qk=$2 lk=$3 tq ratio speed mem
  tq=$(median "$qk")
  mem=$(yes_no "$(( ${rss[$qk]} * 1024 < TARGET_BYTES ? 1 : 0 ))")
  if [[ -n $soffice ]]; then
    ratio=$(awk -v a="$(median "$lk")" -v b="$tq" 'BEGIN { printf "%.1f", a / b }')
    speed="$ratio× $(yes_no "$(awk -v r="$ratio" -v w=$TARGET_RATIO 'BEGIN { print (r >= w) ? 1 : 0 }')")"
    printf '| %s | %.2f | %.2f | %s | %s %s | %s |\n' "$label" "$tq" "$(median "$lk")" "$speed" \
      "$(mib "${rss[$qk]}")" "$mem" "$(mib "${rss[$lk]}")"
  else
    printf '| %s | %.2f | — | not measured | %s %s | — |\n' "$label" "$tq" "$(mib "${rss[$qk]}")" "$mem"
  fi
}
{
  echo "# Table conversion benchmarks"
  echo
  echo "Written by \`bench/tables/run.sh\` ($runs runs per command, median wall seconds; ratio = LibreOffice / qv)."
  echo
  echo "| case | qv s | LibreOffice s | ratio (target ≥ $TARGET_RATIO×) | qv peak MiB (target < 500 MB) | LibreOffice peak MiB |"
  echo "| --- | ---: | ---: | --- | ---: | ---: |"
  row "CSV → XLSX, $rows rows × $COLS columns" qv_c2x lo_c2x
  row "XLSX → CSV, $rows rows × $COLS columns" qv_x2c lo_x2c
  echo
  [[ -n $soffice ]] || echo "- LibreOffice was not run (not installed, or SOFFICE=none; \`apt-get install -y --no-install-recommends libreoffice-calc-nogui\`): qv alone was measured."
  echo "- Input: $(du -b "$work/table.csv" | cut -f1) bytes of CSV (a header and $((rows - 1)) records: whole numbers, decimals, words, dates, codes, flags, quoted text with commas); the XLSX is qv's own CSV → XLSX of it, $(du -b "$work/table.xlsx" | cut -f1) bytes.$( (( rows == 200000 )) && echo " 200000 rows is the most that comes back: with one more row, the XLSX → CSV refuses its XLSX (\"Spreadsheet spans 200001 rows, exceeding the safety limit of 200000 rows.\").")"
  echo "- Outputs, qv / LibreOffice: XLSX ${bytes[qv_c2x]} / ${bytes[lo_c2x]:-—} bytes, CSV ${bytes[qv_x2c]} / ${bytes[lo_x2c]:-—} bytes; qv's CSV is $same_csv."
  echo "- Peak memory is the largest resident set of the command's processes (\`/usr/bin/time\` %M); for LibreOffice that is soffice.bin."
  echo "- LibreOffice runs with its own profile in the work folder, made before the timed runs, the import filter \`CSV:$csv_in\` and the export filter \`$csv_out\`."
  echo "- Load average when done: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows both sides alike)."
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); $([[ -n $soffice ]] && "$soffice" --version | head -1 | cut -d' ' -f1-2 || echo "no LibreOffice"); $(hyperfine --version)."
} > "$results.new"
publish_results
