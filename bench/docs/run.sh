#!/usr/bin/env bash
# DOCX to Markdown and HTML benchmarks: `qv convert X.docx md` and `… html` side by side
# with pandoc on the same file, in one hyperfine run.
#
# What it measures (median wall time of RUNS runs each, plus one run under /usr/bin/time
# for peak memory): a DOCX of about 200 pages (CHAPTERS chapters of headings three levels
# deep, paragraphs with bold, italic, code and link runs, bulleted and numbered lists two
# levels deep, 60-odd tables) to Markdown (pandoc -t gfm) and to a standalone HTML page
# (pandoc -t html5 -s).
# Target: qv at least 5× faster than pandoc (ratio = pandoc / qv >= 5) on both.
#
# The DOCX is made fresh each run: make_md.py (beside this script; seeded, so the same
# bytes every time) writes the Markdown and pandoc turns it into DOCX. Where soffice is
# present the pages are counted once through LibreOffice's PDF export.
#
# Run:   bench/docs/run.sh
# Needs: hyperfine time jq python3 pandoc; poppler-utils and soffice (optional) for the
#        page count.
# Env:   QV        qv binary to measure; default build/release/bin/qv, built with the
#                  release preset when missing (when that build is broken, configure a
#                  tree of your own with -DCMAKE_BUILD_TYPE=Release and pass its bin/qv)
#        RUNS      runs per command (default 5)
#        CHAPTERS  chapters of the document (default 31, about 200 pages)
#        SOFFICE   soffice for the page count (default: soffice on PATH; "none" skips it)
#        RESULTS   where the markdown table goes (default bench/docs/RESULTS.md)
#        KEEP=1    keep the work folder with the inputs and outputs
# A section "## Where the time goes" written by hand at the end of RESULTS survives a
# rerun; the rest of the file is rewritten.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
runs=${RUNS:-5}
chapters=${CHAPTERS:-31}
results=${RESULTS:-$here/RESULTS.md}
readonly TARGET_RATIO=5

for tool in hyperfine jq python3 pandoc; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install hyperfine jq python3 pandoc)"
done
need_time
soffice=${SOFFICE:-$(command -v soffice || true)}
[[ $soffice == none ]] && soffice=
command -v pdfinfo >/dev/null || soffice=

find_qv

make_work docs

# --- input --------------------------------------------------------------------------
echo "== making the DOCX in $work"
python3 "$here/make_md.py" "$chapters" "$work/handbook.md"
pandoc -f markdown -t docx -o "$work/handbook.docx" "$work/handbook.md"
pages="not counted (no soffice)"
if [[ -n $soffice ]]; then
  mkdir -p "$work/pages"
  "$soffice" --headless -env:UserInstallation="file://$work/lo-profile" --convert-to pdf \
    --outdir "$work/pages" "$work/handbook.docx" >/dev/null 2>&1 &&
    pages="$(pdfinfo "$work/pages/handbook.pdf" | awk '/^Pages:/ { print $2 }') pages (LibreOffice's PDF export)"
fi

out=$work/out
docx=$(q "$work/handbook.docx")
declare -A cmd=(
  [qv_md]="$(q "$QV") convert $docx md --save-dir $(q "$out")"
  [pandoc_md]="pandoc -f docx -t gfm -o $(q "$out/handbook.md") $docx"
  [qv_html]="$(q "$QV") convert $docx html --save-dir $(q "$out")"
  [pandoc_html]="pandoc -f docx -t html5 -s --metadata title=handbook -o $(q "$out/handbook.html") $docx"
)
order=(qv_md pandoc_md qv_html pandoc_html)

# --- time ---------------------------------------------------------------------------
time_commands

# --- memory and outputs -------------------------------------------------------------
echo "== peak memory"
declare -A rss bytes
mkdir -p "$work/kept"
for key in "${order[@]}"; do
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f %M -o "$work/rss" bash -c "${cmd[$key]}" >/dev/null 2>&1
  rss[$key]=$(tail -1 "$work/rss")
  written=$(find "$out" -type f | wc -l)
  [[ $written == 1 ]] || die "$key wrote $written files"
  mv "$out" "$work/kept/$key"
  bytes[$key]=$(du -b "$work/kept/$key"/* | cut -f1)
done
# Structure found, as a check that both sides read the same document.
count() { grep -o "$1" "$work/kept/$2"/* | wc -l; }
structure() {
  echo "$(count '<h[1-6][ >]' "$1") headings, $(count '<li[ >]' "$1") list items, $(count '<table[ >]' "$1") tables"
}

# --- table --------------------------------------------------------------------------
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
met() { [[ $1 == 1 ]] && echo "**met**" || echo "**missed**"; }
row() {  # label qv-key pandoc-key
  local ratio
  ratio=$(awk -v a="$(median "$3")" -v b="$(median "$2")" 'BEGIN { printf "%.1f", a / b }')
  printf '| %s | %.3f | %.3f | %s× %s | %s / %s | %s / %s |\n' "$1" "$(median "$2")" "$(median "$3")" "$ratio" \
    "$(met "$(awk -v r="$ratio" -v w=$TARGET_RATIO 'BEGIN { print (r >= w) ? 1 : 0 }')")" \
    "$(mib "${rss[$2]}")" "$(mib "${rss[$3]}")" "${bytes[$2]}" "${bytes[$3]}"
}
{
  echo "# DOCX to Markdown and HTML benchmarks"
  echo
  echo "Written by \`bench/docs/run.sh\` ($runs runs per command, median wall seconds; ratio = pandoc / qv)."
  echo
  echo "| case | qv s | pandoc s | ratio (target ≥ $TARGET_RATIO×) | peak MiB qv / pandoc | output bytes qv / pandoc |"
  echo "| --- | ---: | ---: | --- | ---: | ---: |"
  row "DOCX → Markdown" qv_md pandoc_md
  row "DOCX → HTML" qv_html pandoc_html
  echo
  echo "- Input: $(du -b "$work/handbook.docx" | cut -f1) bytes of DOCX, $(wc -w <"$work/handbook.md") words of Markdown source in $chapters chapters; $pages. Made by make_md.py and \`pandoc -t docx\`."
  echo "- Structure in the HTML, qv: $(structure qv_html); pandoc: $(structure pandoc_html) (its count has the title heading that \`-s\` adds)."
  echo "- pandoc writes GitHub-flavoured Markdown (\`-t gfm\`, so tables stay tables) and a standalone HTML5 page (\`-t html5 -s\`), as qv writes a whole page."
  echo "- Peak memory is the largest resident set of the command's processes (\`/usr/bin/time\` %M)."
  echo "- Load average when done: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows both sides alike)."
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); $(pandoc --version | head -1); $(hyperfine --version)."
} > "$results.new"
publish_results
