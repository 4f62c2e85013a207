#!/usr/bin/env bash
# Every office route to PDF on all cores and pinned to two, paired with LibreOffice:
# `qv convert X pdf` and `soffice --headless --convert-to pdf` in turns on a 10- and a
# 100-slide deck, a 4- and a 200-page document, the same document with no text (one page
# of header and page-number footer: what any Word conversion costs) and a sheet of ROWS
# rows x 10 bordered columns. For each: the median wall time, user and system CPU and
# minor faults, and the largest peak memory, of the whole process. Targets: system time
# below user time, all cores at least as fast as two, the deck at most 0.15 of
# LibreOffice's time on all cores and 0.2 on two, the sheet 0.3 and 0.5. Writes
# RESULTS.md beside this script.
# Env: QV (default build/release/bin/qv), QV_BEFORE (another qv, run in the same turns
# and shown beside, e.g. main's build), SOFFICE (default /opt/lo25/soffice25, then
# soffice; "none" skips it), RUNS (default 5), ROWS (default 20000), CASES (default all:
# deck10 deck100 doc0 doc4 doc200 sheet), PIN (the two cores of the pinned runs,
# default 0,1), RESULTS (default RESULTS.md beside this script), KEEP=1 keeps the work folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib.sh
. "$root/bench/lib.sh"
need_time
command -v taskset >/dev/null || die "taskset is missing (util-linux)"
find_qv
runs=${RUNS:-5}
rows=${ROWS:-20000}
cases=${CASES:-deck10 deck100 doc0 doc4 doc200 sheet}
pin_cores=${PIN:-0,1}
soffice=${SOFFICE:-}
if [[ -z $soffice ]]; then
  if [[ -x /opt/lo25/soffice25 ]]; then soffice=/opt/lo25/soffice25; else soffice=$(command -v soffice || echo none); fi
fi
make_work office_cores
out=$work/out
profile=file://$work/lo-profile

declare -A input
python3 "$root/bench/pptx_pdf/make_slides.py" 10 "$work/deck10.pptx"
python3 "$root/bench/pptx_pdf/make_slides.py" 100 "$work/deck100.pptx"
python3 "$root/bench/docx_pdf/make_docx.py" 0 "$work/doc0.docx"
python3 "$root/bench/docx_pdf/make_docx.py" 6 "$work/doc4.docx"
python3 "$root/bench/docx_pdf/make_docx.py" 340 "$work/doc200.docx"
python3 "$root/bench/xlsx/make_xlsx.py" "$rows" "$work/sheet.xlsx"
input=([deck10]=deck10.pptx [deck100]=deck100.pptx [doc0]=doc0.docx [doc4]=doc4.docx [doc200]=doc200.docx [sheet]=sheet.xlsx)

# One run of command $2 under /usr/bin/time, its figures appended to file $1. The wall time
# is taken around it to the microsecond: time's own hundredths are too coarse for a run of
# a few hundredths of a second (a 4-page document beside a 0.5 s reference).
run_once() {
  rm -rf "$out" && mkdir "$out"
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%U %S %R %M' -o "$work/time" bash -c "$2" >/dev/null 2>&1 || { echo "failed: $2" >&2; return 1; }
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.6f", b - a}') $(tail -1 "$work/time")" >> "$1"
}

# "median-wall median-user median-sys median-faults max-peak-MiB" of a figures file.
summary() {
  awk '{w[NR]=$1; u[NR]=$2; s[NR]=$3; f[NR]=$4; if ($5 > m) m = $5}
       function med(a,   n, i, j, t) { n = NR; for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
         return a[int((n + 1) / 2)] }
       END { printf "%.3f %.2f %.2f %d %d\n", med(w), med(u), med(s), med(f), m / 1024 }' "$1"
}

results=${RESULTS:-$root/bench/office_cores/RESULTS.md}
{
  echo "# Office documents to PDF on all cores and on two, paired with LibreOffice"
  echo
  echo "\`bench/office_cores/run.sh\` (RUNS=$runs, ROWS=$rows, two cores: $pin_cores), release build, $(nproc) cores, load average"
  echo "$(cut -d' ' -f1 /proc/loadavg) at the start; qv and LibreOffice ($soffice) in turns, medians of the whole process."
  echo
  if [[ -n ${QV_BEFORE:-} ]]; then
    echo "Before: $QV_BEFORE; after: $QV."
    echo
    echo "| input | cores | before: wall, user, system, faults, peak | after: wall | after: user | after: system | after: faults | after: peak | LibreOffice wall | after / LibreOffice |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
  else
    echo "| input | cores | qv wall | qv user | qv system | qv faults | qv peak | LibreOffice wall | qv / LibreOffice |"
    echo "|---|---|---|---|---|---|---|---|---|"
  fi
} > "$results.new"
for name in $cases; do
  file=$work/${input[$name]}
  for pin in all 2; do
    prefix=""
    [[ $pin == 2 ]] && prefix="taskset -c $pin_cores "
    rm -f "$work/qv.txt" "$work/lo.txt" "$work/before.txt"
    # Each build keeps its caches apart: the kept font collection belongs to the build that
    # wrote it, so two builds sharing one would each make it again on every run.
    qv_cmd="XDG_CACHE_HOME=$(q "$work/cache-after") $prefix$(q "$QV") convert $(q "$file") pdf --save-dir $(q "$out")"
    before_cmd="XDG_CACHE_HOME=$(q "$work/cache-before") $prefix$(q "${QV_BEFORE:-}") convert $(q "$file") pdf --save-dir $(q "$out")"
    lo_cmd="$prefix$(q "$soffice") -env:UserInstallation=$profile --headless --convert-to pdf --outdir $(q "$out") $(q "$file")"
    # A first LibreOffice run makes its profile.
    [[ $soffice != none ]] && run_once "$work/warm.txt" "$lo_cmd"
    # And a first run of each qv fills its caches, as a user's earlier conversions did.
    run_once "$work/warm.txt" "$qv_cmd"
    [[ -n ${QV_BEFORE:-} ]] && run_once "$work/warm.txt" "$before_cmd"
    for ((i = 0; i < runs; i++)); do
      [[ -n ${QV_BEFORE:-} ]] && run_once "$work/before.txt" "$before_cmd"
      run_once "$work/qv.txt" "$qv_cmd"
      [[ $soffice != none ]] && run_once "$work/lo.txt" "$lo_cmd"
    done
    read -r qw qu qs qf qm < <(summary "$work/qv.txt")
    lw=—; ratio=—
    if [[ -f $work/lo.txt ]]; then
      read -r lw _ _ _ _ < <(summary "$work/lo.txt")
      ratio=$(awk -v a="$qw" -v b="$lw" 'BEGIN {printf "%.3f", a / b}')
      lw="$lw s"
    fi
    before=""
    if [[ -n ${QV_BEFORE:-} ]]; then
      read -r bw bu bs bf bm < <(summary "$work/before.txt")
      before=" $bw s, $bu s, $bs s, $bf, $bm MiB |"
    fi
    echo "| $name | $pin |$before $qw s | $qu s | $qs s | $qf | $qm MiB | $lw | $ratio |" | tee -a "$results.new"
  done
done
publish_results
