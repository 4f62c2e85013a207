#!/usr/bin/env bash
# Slide decks to PDF, the whole process, paired with LibreOffice: `qv convert X.pptx pdf`
# and `soffice --headless --convert-to pdf` on decks of 10, 100 and 2,000 slides (a title,
# bullets at two levels, a picture and a styled table on each, as PowerPoint lays them
# out), once on every core and once pinned to two (taskset -c 0,1). Target: qv at most a
# quarter of LibreOffice's time. Writes RESULTS-slides.md beside this script.
# Env: QV (default build/release/bin/qv), RUNS (default 3; decks of 1,000 slides and more
# run RUNS_LARGE times, default 1), SIZES (default "10 100 2000"), KEEP=1 keeps the work folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib.sh
. "$root/bench/lib.sh"
need_time
command -v taskset >/dev/null || die "taskset is missing (util-linux)"
find_qv
small_runs=${RUNS:-3}
large_runs=${RUNS_LARGE:-1}
sizes=${SIZES:-10 100 2000}
make_work pptx_slides
out=$work/out
lo_profile=file:///tmp/lo-slides
have_lo=0
command -v soffice >/dev/null && have_lo=1

# Median wall seconds and the largest peak memory (MiB) of `runs` runs of a command.
measure() {
  local times=() peak=0 line
  local runs=$small_runs
  (( n >= 1000 )) && runs=$large_runs
  for ((i = 0; i < runs; i++)); do
    rm -rf "$out" && mkdir "$out"
    /usr/bin/time -f '%e %M' -o "$work/time" bash -c "$1" >/dev/null 2>&1 || { echo "failed failed"; return; }
    read -r t m < <(tail -1 "$work/time")
    times+=("$t")
    (( m > peak )) && peak=$m
  done
  line=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$line $((peak / 1024))"
}

results=$root/bench/pptx_pdf/RESULTS-slides.md
{
  echo "# Slide decks to PDF, paired with LibreOffice"
  echo
  echo "\`bench/pptx_pdf/slides.sh\` (RUNS=$small_runs, RUNS_LARGE=$large_runs; median wall time, largest peak memory of the"
  echo "whole process), release build, $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg) at the start."
  echo
  echo "| deck | cores | qv | qv memory | LibreOffice | LibreOffice memory | qv / LibreOffice |"
  echo "|---|---|---|---|---|---|---|"
} > "$results.new"
for n in $sizes; do
  python3 "$root/bench/pptx_pdf/make_slides.py" "$n" "$work/deck$n.pptx"
  for pin in all 2; do
    prefix=""
    [[ $pin == 2 ]] && prefix="taskset -c 0,1 "
    read -r qt qm < <(measure "$prefix$(q "$QV") convert $(q "$work/deck$n.pptx") pdf --save-dir $(q "$out")")
    lt=—; lm=—; ratio=—
    if (( have_lo )); then
      read -r lt lm < <(measure "$prefix soffice -env:UserInstallation=$lo_profile --headless --convert-to pdf --outdir $(q "$out") $(q "$work/deck$n.pptx")")
      [[ $qt != failed && $lt != failed ]] && ratio=$(awk -v a="$qt" -v b="$lt" 'BEGIN {printf "%.2f", a / b}')
    fi
    echo "| $n slides | $pin | $qt s | $qm MiB | $lt s | $lm MiB | $ratio |" | tee -a "$results.new"
  done
done
(( have_lo )) || echo "LibreOffice is not installed here: no comparison." >> "$results.new"
rm -rf /tmp/lo-slides
publish_results
