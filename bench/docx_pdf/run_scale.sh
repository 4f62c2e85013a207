#!/usr/bin/env bash
# Word to PDF at scale: `qv convert X.docx pdf` on documents that hold one kind of element
# many times (make_scale_docx.py), beside LibreOffice when it is installed, one run each
# under /usr/bin/time: wall seconds, peak resident memory of the whole process tree, pages.
# Cost should grow in proportion to the element count.
# SCALE_KINDS overrides the list ("KIND:N[:PER] ...").
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib.sh
. "$root/bench/lib.sh"
need_time
find_qv
make_work docx_scale
out=$work/out
kinds=${SCALE_KINDS:-"sections:1500 sections:6000 empty:10000 empty:100000 runs:5000 runs:50000 \
breaks:20000:10000 breaks:200000:10000 paragraphs:10000 paragraphs:100000"}
measure() {  # name who command...
  rm -rf "$out" && mkdir "$out"
  if /usr/bin/time -f '%e %M' -o "$work/t" "${@:3}" >/dev/null 2>&1; then
    read -r secs peak < <(tail -1 "$work/t")
    pdf=$(ls "$out"/*.pdf | head -1)
    printf '%-24s %-4s %8.2f s %8d KiB %7s pages\n' "$1" "$2" "$secs" "$peak" \
      "$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')"
  else
    printf '%-24s %-4s failed\n' "$1" "$2"
  fi
}
for spec in $kinds; do
  IFS=: read -r kind n per <<<"$spec"
  name=$kind-$n
  python3 "$root/bench/docx_pdf/make_scale_docx.py" "$kind" "$n" "$work/$name.docx" ${per:+"$per"}
  measure "$name" qv "$QV" convert "$work/$name.docx" pdf --save-dir "$out"
  if command -v soffice >/dev/null && [[ ${WITH_LO:-1} == 1 ]]; then
    measure "$name" lo soffice --headless -env:UserInstallation=file://"$work"/lo --convert-to pdf \
      --outdir "$out" "$work/$name.docx"
  fi
done
