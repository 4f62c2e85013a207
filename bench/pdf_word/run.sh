#!/usr/bin/env bash
# PDF to Word benchmarks: `qv convert X.pdf docx` side by side with the Python package
# pdf2docx and LibreOffice's PDF import, in one hyperfine run, on the same generated PDFs.
#
# What it measures (median wall time of RUNS runs each, one more run under /usr/bin/time
# for peak memory and the output kept), for each PDF:
#   - report: a 19-page A4 report, numbered headings, justified text, lists, tables;
#   - paper:  a two-column Letter paper with a title block across the page and tables;
#   - slides: 15 landscape 16:9 pages, large type, bullets, a colour band, small tables;
#   - scan:   an A4 letter as a 150 dpi grey page picture under an invisible OCR text
#             layer (text render mode 3);
#   - fakebold: a newsletter whose emphasis is drawn more than once: fill and then fill
#             and stroke at one place, copies a third of a point apart or four times
#             around a small square, headings over a grey shadow copy;
#   - cells:  a statement whose table cells are drawn glyph by glyph (one operator per
#             glyph under character spacing, one text matrix per glyph, TJ offsets
#             after every glyph) and letter-spaced with Tc and Tw;
#   - cmyk:   one page holding a 1,731 x 1,331 CMYK JPEG photograph and a little text;
#   - cid:    a memo in a CID TrueType font (Identity-H) with a ToUnicode map.
# and the word fidelity of every output: the share of the PDF's `pdftotext` words found
# in the same order in the DOCX's text (fidelity.py beside this script: longest common
# subsequence of the word lists), with the order-free share beside it.
# Targets: qv at least 10× faster than pdf2docx (ratio = pdf2docx / qv >= 10) on every
# file; word fidelity of at least 99% on every PDF with a visible text layer (all but
# scan). Every command runs pinned to two cores (PIN).
#
# The PDFs are made fresh each run with `qv typst` from report.typ, paper.typ,
# slides.typ, fakebold.typ, cid.typ and scan.typ, and cells and cmyk by make_pages.py
# (seeded text, so the same bytes every time). The scan is
# scan.typ compiled over a blank picture, rendered to scan.png with pdftoppm, compiled
# again over that picture, and its text made invisible with qpdf (QDF form, "0 Tr" after
# each BT turned to "3 Tr", fix-qdf, then rewritten compact).
#
# Run:   bench/pdf_word/run.sh
# Needs: hyperfine time jq python3 poppler-utils qpdf imagemagick (convert, for the
#        CMYK photograph) util-linux (taskset); for the comparison pdf2docx in a
#        virtual environment (python3 -m venv /tmp/pdf2docx-venv &&
#        /tmp/pdf2docx-venv/bin/pip install pdf2docx) and libreoffice-writer-nogui
#        (apt-get install -y --no-install-recommends libreoffice-writer-nogui).
# Env:   QV        qv binary to measure; default build/release/bin/qv, built with the
#                  release preset when missing (when that build is broken, configure a
#                  tree of your own with -DCMAKE_BUILD_TYPE=Release and pass its bin/qv)
#        RUNS      runs per command (default 3)
#        PIN       prefix of every measured command (default "taskset -c 0,1"; "none"
#                  runs them unpinned)
#        PDF2DOCX  pdf2docx's command (default /tmp/pdf2docx-venv/bin/pdf2docx, else
#                  pdf2docx on PATH; "none" skips it)
#        SOFFICE   LibreOffice's soffice (default: soffice on PATH; "none" skips it)
#        RESULTS   where the markdown table goes (default bench/pdf_word/RESULTS.md)
#        KEEP=1    keep the work folder with the inputs and outputs
# A section "## Where the time goes" written by hand at the end of RESULTS survives a
# rerun; the rest of the file is rewritten.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
runs=${RUNS:-3}
results=${RESULTS:-$here/RESULTS.md}
readonly TARGET_RATIO=10 TARGET_FIDELITY=99
readonly CASES=(report paper slides scan fakebold cells cmyk cid)

for tool in hyperfine jq python3 pdftotext pdftoppm pdfinfo qpdf fix-qdf convert taskset; do
  command -v "$tool" >/dev/null ||
    die "$tool is missing (apt-get install hyperfine jq python3 poppler-utils qpdf imagemagick util-linux)"
done
pin=${PIN:-taskset -c 0,1}
[[ $pin == none ]] && pin=
need_time
p2d=${PDF2DOCX:-}
if [[ -z $p2d ]]; then
  if [[ -x /tmp/pdf2docx-venv/bin/pdf2docx ]]; then p2d=/tmp/pdf2docx-venv/bin/pdf2docx
  else p2d=$(command -v pdf2docx || true); fi
fi
[[ $p2d == none ]] && p2d=
[[ -n $p2d ]] || echo "run.sh: pdf2docx is missing (python3 -m venv /tmp/pdf2docx-venv &&" \
  "/tmp/pdf2docx-venv/bin/pip install pdf2docx); not compared" >&2
soffice=${SOFFICE:-$(command -v soffice || true)}
[[ $soffice == none ]] && soffice=
[[ -n $soffice ]] || echo "run.sh: soffice is missing (apt-get install -y --no-install-recommends" \
  "libreoffice-writer-nogui); not compared" >&2

find_qv

make_work pdf-word

# --- inputs -------------------------------------------------------------------------
echo "== making PDFs in $work"
for name in report paper slides fakebold cid; do
  "$QV" typst "$here/$name.typ" "$work/$name.pdf" >/dev/null
done
python3 "$here/make_pages.py" "$work"
mkdir -p "$work/scan"
cp "$here/scan.typ" "$work/scan/"
python3 - "$work/scan/scan.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[1], "wb") as f:  # one white grey pixel
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff")) + chunk(b"IEND", b""))
PY
"$QV" typst "$work/scan/scan.typ" "$work/scan/blank.pdf" >/dev/null
pdftoppm -r 150 -gray -png -singlefile "$work/scan/blank.pdf" "$work/scan/scan"
"$QV" typst "$work/scan/scan.typ" "$work/scan/visible.pdf" >/dev/null
qpdf --qdf --object-streams=disable "$work/scan/visible.pdf" "$work/scan/qdf.pdf"
python3 - "$work/scan/qdf.pdf" "$work/scan/invisible.pdf" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
count = data.count(b"\nBT\n0 Tr\n")
if count == 0:
    sys.exit("no text objects with render mode 0 in the scan PDF")
open(sys.argv[2], "wb").write(data.replace(b"\nBT\n0 Tr\n", b"\nBT\n3 Tr\n"))
PY
fix-qdf "$work/scan/invisible.pdf" >"$work/scan/fixed.pdf"
qpdf --object-streams=generate "$work/scan/fixed.pdf" "$work/scan.pdf"
declare -A pages words
for name in "${CASES[@]}"; do
  pages[$name]=$(pdfinfo "$work/$name.pdf" | awk '/^Pages:/ { print $2 }')
  words[$name]=$(pdftotext "$work/$name.pdf" - | wc -w)
done

out=$work/out
declare -A cmd
order=()
for name in "${CASES[@]}"; do
  pdf=$(q "$work/$name.pdf")
  cmd[qv_$name]="${pin:+$pin }$(q "$QV") convert $pdf docx --save-dir $(q "$out")"
  order+=("qv_$name")
  if [[ -n $p2d ]]; then
    cmd[p2d_$name]="${pin:+$pin }$(q "$p2d") convert $pdf $(q "$out/$name.docx")"
    order+=("p2d_$name")
  fi
  if [[ -n $soffice ]]; then
    cmd[lo_$name]="${pin:+$pin }$(q "$soffice") --headless -env:UserInstallation=$(q "file://$work/lo-profile")"
    cmd[lo_$name]+=" --infilter=writer_pdf_import --convert-to docx --outdir $(q "$out") $pdf"
    order+=("lo_$name")
  fi
done
if [[ -n $soffice ]]; then
  echo "== making LibreOffice's profile"
  mkdir -p "$out"
  bash -c "${cmd[lo_slides]}" >/dev/null 2>&1 || die "LibreOffice could not import the slides PDF"
fi

# --- time ---------------------------------------------------------------------------
time_commands

# --- memory, outputs and fidelity ---------------------------------------------------
echo "== peak memory and word fidelity"
declare -A rss bytes fid bag
mkdir -p "$work/kept"
for key in "${order[@]}"; do
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f %M -o "$work/rss" bash -c "${cmd[$key]}" >/dev/null 2>&1
  rss[$key]=$(tail -1 "$work/rss")
  written=$(find "$out" -type f -name '*.docx' | wc -l)
  [[ $written == 1 ]] || die "$key wrote $written DOCX files"
  mv "$out" "$work/kept/$key"
  docx=$(find "$work/kept/$key" -type f -name '*.docx')
  bytes[$key]=$(du -b "$docx" | cut -f1)
  read -r _ _ fid[$key] bag[$key] < <(python3 "$here/fidelity.py" "$work/${key#*_}.pdf" "$docx")
done

# --- table --------------------------------------------------------------------------
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
met() { [[ $1 == 1 ]] && echo "**met**" || echo "**missed**"; }
secs() { [[ -n ${cmd[$1]:-} ]] && printf '%.2f' "$(median "$1")" || echo "—"; }
fidelity() { [[ -n ${cmd[$1]:-} ]] && echo "${fid[$1]} (${bag[$1]})" || echo "—"; }
memory() { [[ -n ${cmd[$1]:-} ]] && mib "${rss[$1]}" || echo "—"; }
{
  echo "# PDF to Word benchmarks"
  echo
  echo "Written by \`bench/pdf_word/run.sh\` ($runs runs per command, median wall seconds; ratio = pdf2docx / qv; every command run as \`${pin:-unpinned}\`)."
  echo
  echo "## Time"
  echo
  echo "| PDF | pages | qv s | pdf2docx s | LibreOffice s | ratio (target ≥ $TARGET_RATIO×) | peak MiB qv / pdf2docx / LibreOffice |"
  echo "| --- | ---: | ---: | ---: | ---: | --- | ---: |"
  for name in "${CASES[@]}"; do
    if [[ -n $p2d ]]; then
      ratio=$(awk -v a="$(median "p2d_$name")" -v b="$(median "qv_$name")" 'BEGIN { printf "%.1f", a / b }')
      ratio="$ratio× $(met "$(awk -v r="$ratio" -v w=$TARGET_RATIO 'BEGIN { print (r >= w) ? 1 : 0 }')")"
    else
      ratio="not measured"
    fi
    printf '| %s | %s | %s | %s | %s | %s | %s / %s / %s |\n' "$name" "${pages[$name]}" "$(secs "qv_$name")" \
      "$(secs "p2d_$name")" "$(secs "lo_$name")" "$ratio" "$(memory "qv_$name")" "$(memory "p2d_$name")" "$(memory "lo_$name")"
  done
  echo
  echo "## Word fidelity"
  echo
  echo "Share of the PDF's \`pdftotext\` words found in the same order in the DOCX's text, in percent; in brackets the share found when order is ignored."
  echo
  echo "| PDF | words | qv % (target ≥ $TARGET_FIDELITY with a visible text layer) | pdf2docx % | LibreOffice % | DOCX bytes qv / pdf2docx / LibreOffice |"
  echo "| --- | ---: | --- | --- | --- | ---: |"
  for name in "${CASES[@]}"; do
    verdict="(OCR layer: no target)"
    if [[ $name != scan ]]; then
      verdict=$(met "$(awk -v f="${fid[qv_$name]}" -v t=$TARGET_FIDELITY 'BEGIN { print (f >= t) ? 1 : 0 }')")
    fi
    printf '| %s | %s | %s %s | %s | %s | %s / %s / %s |\n' "$name" "${words[$name]}" "$(fidelity "qv_$name")" "$verdict" \
      "$(fidelity "p2d_$name")" "$(fidelity "lo_$name")" "${bytes[qv_$name]}" "${bytes[p2d_$name]:-—}" "${bytes[lo_$name]:-—}"
  done
  echo
  [[ -n $p2d ]] || echo "- pdf2docx was not run (not installed, or PDF2DOCX=none)."
  [[ -n $soffice ]] || echo "- LibreOffice was not run (not installed, or SOFFICE=none; \`apt-get install -y --no-install-recommends libreoffice-writer-nogui\`)."
  echo "- Inputs: $(for n in "${CASES[@]}"; do printf '%s %s bytes; ' "$n" "$(du -b "$work/$n.pdf" | cut -f1)"; done)made by \`qv typst\` from the .typ files beside this script, cells and cmyk by make_pages.py."
  echo "- DOCX text for fidelity: the w:t text of word/document.xml (and headers, footers, footnotes), runs of a paragraph joined, paragraphs, tabs and breaks parting words; words compared after NFKC with surrounding punctuation stripped."
  echo "- Peak memory is the largest resident set of the command's processes (\`/usr/bin/time\` %M); for LibreOffice that is soffice.bin."
  echo "- LibreOffice runs with its own profile in the work folder, made before the timed runs, with \`--infilter=writer_pdf_import --convert-to docx\`."
  echo "- Load average when done: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows all sides alike)."
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); $([[ -n $p2d ]] && echo "pdf2docx $("$(dirname "$p2d")/python3" -c 'import importlib.metadata as m; print(m.version("pdf2docx"))' 2>/dev/null || echo '?')"); $([[ -n $soffice ]] && "$soffice" --version | head -1 | cut -d' ' -f1-2 || echo "no LibreOffice"); $(hyperfine --version)."
} > "$results.new"
publish_results
