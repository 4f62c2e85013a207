#!/usr/bin/env bash
# Excel to PDF: wall time and peak memory of one `qv convert book.xlsx pdf` on a generated
# formatted workbook of ROWS rows × 10 columns (by default 20000, the road's target),
# beside LibreOffice's headless conversion of the same file where soffice is installed.
# Whole-process figures, one run each under /usr/bin/time; see RESULTS.md.
#
# Run:   bench/xlsx/run.sh
# Needs: time python3; libreoffice-calc-nogui for the comparison.
# Env:   QV       qv binary (default build/release/bin/qv, built when missing)
#        ROWS     rows of the sheet (default 20000)
#        SOFFICE  soffice to compare with (default: soffice on PATH; "none" skips it)
#        CPUS     CPU list both run on, as taskset takes it (e.g. 0-1); default all
#        KEEP=1   keep the work folder
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
rows=${ROWS:-20000}
need_time
command -v python3 >/dev/null || die "python3 is missing"
soffice=${SOFFICE:-$(command -v soffice || true)}
[[ $soffice == none ]] && soffice=
find_qv
make_work xlsx

python3 "$here/make_xlsx.py" "$rows" "$work/book.xlsx"
mkdir -p "$work/out"

pin=()
[[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")

# Prints "seconds peak-kB" of the command.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "${pin[@]}" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; die "failed: $*"; }
  cat "$work/time.txt"
}

read -r qv_s qv_kb < <(measure "$QV" convert "$work/book.xlsx" pdf --save-dir "$work/out")
echo "qv convert, $rows x 10: ${qv_s} s, peak ${qv_kb} kB"
if [[ -n $soffice ]]; then
  read -r lo_s lo_kb < <(measure "$soffice" --headless -env:UserInstallation="file://$work/lo-profile" \
    --convert-to pdf --outdir "$work/lo" "$work/book.xlsx")
  echo "soffice --convert-to pdf: ${lo_s} s, peak ${lo_kb} kB"
  python3 -c "import sys; q, l = map(float, sys.argv[1:]); print(f'ratio (LibreOffice / qv): {l / q:.1f}' if q > 0 else 'ratio: n/a')" "$qv_s" "$lo_s"
fi
