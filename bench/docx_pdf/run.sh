#!/usr/bin/env bash
# Word to PDF, the whole road: `qv convert X.docx pdf` on generated documents of about
# 4 and 200 pages (headings, justified paragraphs in two fonts, a bulleted list, a bordered
# table every third page, a header and a footer with a page field), beside LibreOffice's
# `soffice --headless --convert-to pdf` when it is installed.
# Target: qv at most 1/20 of LibreOffice's time and 1/2 of its peak memory.
# Reports the median wall time of RUNS runs (hyperfine), one more run under
# /usr/bin/time for peak memory, and where qv's time goes (QV_TIMINGS stage lines on
# standard error, when the build prints them).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib.sh
. "$root/bench/lib.sh"
need_time
command -v hyperfine >/dev/null || die "hyperfine is missing (apt-get install hyperfine)"
command -v jq >/dev/null || die "jq is missing (apt-get install jq)"
find_qv
runs=${RUNS:-10}
make_work docx_pdf
out=$work/out
# make_docx.py writes sections of about 0.6 pages each: 6 and 340 sections give about 4
# and 200 pages.
declare -A sections=([4]=6 [200]=340)
for pages in 4 200; do
  python3 "$root/bench/docx_pdf/make_docx.py" "${sections[$pages]}" "$work/doc$pages.docx"
done

declare -A cmd
order=()
for pages in 4 200; do
  cmd[qv-$pages]="$(q "$QV") convert $(q "$work/doc$pages.docx") pdf --save-dir $(q "$out")"
  order+=("qv-$pages")
  if command -v soffice >/dev/null; then
    cmd[lo-$pages]="soffice --headless --convert-to pdf --outdir $(q "$out") $(q "$work/doc$pages.docx")"
    order+=("lo-$pages")
  fi
done
time_commands

echo "== peak memory (KiB) and pages"
for key in "${order[@]}"; do
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f '%M' -o "$work/peak" bash -c "${cmd[$key]}" >/dev/null 2>&1
  peak=$(tail -1 "$work/peak")
  pdf=$(ls "$out"/*.pdf | head -1)
  printf '%-8s median %8.3f s  peak %8s KiB  %s pages\n' "$key" "$(median "$key")" "$peak" \
    "$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')"
done
if ! command -v soffice >/dev/null; then
  echo "LibreOffice is not installed here: no comparison (it is never part of scripts/bootstrap)."
fi

# Where qv's time goes, from the office package's own stage times.
stages=$root/build/release/bin/docx_pdf_stages_bench
if [[ -x $stages ]]; then
  echo "== stages (read = package and parse, generate = Typst markup, compile_export = engine and PDF)"
  QV_BENCH_DOCX="$work/doc4.docx:$work/doc200.docx" "$stages" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
else
  echo "(build the release preset's docx_pdf_stages_bench for the stage times)"
fi
