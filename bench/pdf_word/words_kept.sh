#!/usr/bin/env bash
# Words kept and time of `qv convert X.pdf docx` over a folder of PDFs.
#
# For each PDF (sorted by name): whether it converts, the wall seconds of the conversion,
# the share of the PDF's `pdftotext` words found in the DOCX's text whatever their order
# ("kept"), and the share found in the same order ("order"), both from fidelity.py beside
# this script; then the mean of both over the PDFs with words, the lowest "kept", and the
# total time. A PDF that does not convert counts as 0 kept.
#
# Run:   bench/pdf_word/words_kept.sh FOLDER
# Needs: python3 poppler-utils
# Env:   QV   qv binary to measure; default build/release/bin/qv (built when missing)
#        KEEP=1  keep the work folder with the outputs
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
[[ $# -eq 1 && -d $1 ]] || die "usage: words_kept.sh FOLDER"
folder=$(cd "$1" && pwd)
find_qv
make_work words-kept

printf '%-40s %8s %8s %8s %8s\n' PDF words "kept %" "order %" seconds
total_time=0 kept_sum=0 order_sum=0 counted=0 lowest=100 failed=0
while IFS= read -r -d '' pdf; do
  name=$(basename "$pdf")
  out=$work/out/${name%.pdf}
  rm -rf "$out" && mkdir -p "$out"
  start=$(date +%s.%N)
  if "$QV" convert "$pdf" docx --save-dir "$out" >"$work/answer" 2>&1; then ok=1; else ok=0; fi
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  total_time=$(echo "$total_time + $seconds" | bc)
  words=$(pdftotext -enc UTF-8 "$pdf" - 2>/dev/null | wc -w)
  if [[ $ok == 1 ]]; then
    read -r _ words order kept < <(python3 "$here/fidelity.py" "$pdf" "$out"/*.docx)
  else
    failed=$((failed + 1)) order=0 kept=0
  fi
  if [[ $words -gt 0 ]]; then
    counted=$((counted + 1))
    kept_sum=$(echo "$kept_sum + $kept" | bc)
    order_sum=$(echo "$order_sum + $order" | bc)
    if (( $(echo "$kept < $lowest" | bc) )); then lowest=$kept; fi
  fi
  note=$([[ $ok == 1 ]] && grep -o '"note":"[^"]*"' "$work/answer" || true)
  [[ $ok == 1 ]] || note=$(head -c 120 "$work/answer")
  printf '%-40s %8s %8s %8s %8.2f %s\n' "${name:0:40}" "$words" "$kept" "$order" "$seconds" "$note"
done < <(find "$folder" -maxdepth 1 -name '*.pdf' -print0 | sort -z)

if [[ $counted -gt 0 ]]; then
  printf 'mean kept %.2f %%, mean order %.2f %%, lowest kept %s %% over %d PDFs with words; ' \
    "$(echo "$kept_sum / $counted" | bc -l)" "$(echo "$order_sum / $counted" | bc -l)" "$lowest" "$counted"
fi
printf '%d did not convert; %.2f s in all\n' "$failed" "$total_time"
