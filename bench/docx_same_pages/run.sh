#!/usr/bin/env bash
# Converts every Word document of the shared corpus and every captured end-to-end fixture,
# and keeps or compares the PDFs byte for byte: a reader change that should change nothing
# shows here as a list of files whose pages differ.
#
#   run.sh capture FIXTURES   run the tests once (TESTS, a ctest regex), keeping each .docx they hand to qv
#   run.sh save FIXTURES OUT  convert all into OUT
#   run.sh compare FIXTURES OUT  convert all again and compare with OUT
#
# CORPUS (default ../shared/corpus/docx beside the checkout), QV (default build/release/bin/qv).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/lib.sh"

mode=${1:-}; fixtures=${2:-}
[[ -n $mode && -n $fixtures ]] || die "usage: run.sh capture|save|compare FIXTURES [OUT]"
corpus=${CORPUS:-$root/../shared/corpus/docx}
bin=$root/build/release/bin

if [[ $mode == capture ]]; then
  mkdir -p "$fixtures"
  [[ -x $bin/qv && ! -e $bin/qv.real ]] || die "no qv to wrap at $bin/qv (or a wrapper is in place)"
  mv "$bin/qv" "$bin/qv.real"
  trap 'mv -f "$bin/qv.real" "$bin/qv"' EXIT
  cat >"$bin/qv" <<WRAP
#!/usr/bin/env bash
for arg in "\$@"; do
  if [[ \$arg == *.docx && -f \$arg ]]; then cp "\$arg" "$fixtures/\$(sha1sum "\$arg" | cut -c1-16).docx"; fi
done
exec "$bin/qv.real" "\$@"
WRAP
  chmod +x "$bin/qv"
  (cd "$root" && ctest --preset release -j "${JOBS:-8}" -R "${TESTS:-.}" >/dev/null || true)
  echo "captured $(ls "$fixtures" | wc -l) fixtures in $fixtures"
  exit 0
fi

out=${3:-}; [[ -n $out ]] || die "usage: run.sh $mode FIXTURES OUT"
find_qv
make_work same-pages
inputs=()
for doc in "$corpus"/*/input.docx; do inputs+=("corpus-$(basename "$(dirname "$doc")")=$doc"); done
for doc in "$fixtures"/*.docx; do inputs+=("fixture-$(basename "$doc" .docx)=$doc"); done

target=$out
[[ $mode == compare ]] && target=$work/after
mkdir -p "$target"
convert_one() {
  local name=${1%%=*} doc=${1#*=}
  cp "$doc" "$work/$name.docx"
  if "$QV" convert "$work/$name.docx" pdf >"$work/$name.log" 2>&1 && [[ -f $work/$name.pdf ]]; then
    mv "$work/$name.pdf" "$target/$name.pdf"
  else
    # A refused file is kept as its message, so that a change of refusal shows too.
    grep -v '^\s*$' "$work/$name.log" | sed "s|$work/||g" >"$target/$name.refused" || true
  fi
}
export -f convert_one; export QV work target
printf '%s\n' "${inputs[@]}" | xargs -P "${JOBS:-8}" -I{} bash -c 'convert_one "$1"' _ {}
if [[ $mode == save ]]; then
  echo "kept $(ls "$out" | wc -l) outputs in $out"
  exit 0
fi
differ=0
for file in "$out"/* "$target"/*; do
  name=$(basename "$file")
  if ! cmp -s "$out/$name" "$target/$name"; then echo "differs: $name"; differ=$((differ + 1)); fi
done | sort -u
same=$(cd "$out" && for f in *; do cmp -s "$f" "$target/$f" && echo "$f"; done | wc -l)
echo "$same of $(ls "$out" | wc -l) outputs the same byte for byte"
