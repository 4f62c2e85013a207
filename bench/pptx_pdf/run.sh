#!/usr/bin/env bash
# PowerPoint to PDF, the whole road: `qv convert X.pptx pdf` on generated decks of 30 and
# 200 slides (title, styled table, text, rotated group and a small picture per slide,
# over a master that holds a 4000 x 3000 picture), beside LibreOffice's
# `soffice --headless --convert-to pdf` when it is installed.
# Target: qv at most 1/20 of LibreOffice's time. The 200-slide deck shows what re-reading
# the master and its picture for every slide costs.
# Env: QV (qv binary, default build/release/bin/qv), RUNS (default 5), SIZES (default
# "30 200"), KEEP=1 keeps the work folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib.sh
. "$root/bench/lib.sh"
need_time
command -v hyperfine >/dev/null || die "hyperfine is missing (apt-get install hyperfine)"
command -v jq >/dev/null || die "jq is missing (apt-get install jq)"
find_qv
runs=${RUNS:-5}
sizes=${SIZES:-30 200}
make_work pptx_pdf
out=$work/out
for n in $sizes; do
  python3 "$root/bench/pptx_pdf/make_deck.py" "$n" "$work/deck$n.pptx"
done

declare -A cmd
order=()
for n in $sizes; do
  cmd[qv-$n]="$(q "$QV") convert $(q "$work/deck$n.pptx") pdf --save-dir $(q "$out")"
  order+=("qv-$n")
  if command -v soffice >/dev/null; then
    cmd[lo-$n]="soffice --headless --convert-to pdf --outdir $(q "$out") $(q "$work/deck$n.pptx")"
    order+=("lo-$n")
  fi
done
time_commands

echo "== peak memory (KiB) and pages"
for key in "${order[@]}"; do
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f '%M' -o "$work/peak" bash -c "${cmd[$key]}" >/dev/null 2>&1
  peak=$(tail -1 "$work/peak")
  pdf=$(ls "$out"/*.pdf 2>/dev/null | head -1 || true)
  pages=none
  [[ -n $pdf ]] && pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
  printf '%-8s median %8.3f s  peak %8s KiB  %s pages\n' "$key" "$(median "$key")" "$peak" "$pages"
done
if ! command -v soffice >/dev/null; then
  echo "LibreOffice is not installed here: no comparison (it is never part of scripts/bootstrap)."
fi
