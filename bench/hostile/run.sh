#!/usr/bin/env bash
# Converts every hostile input of make_hostile.py with QV (default build/release/bin/qv)
# under /usr/bin/time and prints one Markdown row per run: wall seconds, peak MiB, files
# left in the output folder, the answer. Usage: bench/hostile/run.sh [NAME-GLOB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/lib.sh"
need_time
find_qv
make_work hostile
python3 "$root/bench/hostile/make_hostile.py" "$work/in" >/dev/null
targets_of() {
  case $1 in
    *.csv) echo "pdf xlsx" ;;
    *.jpg) echo "png pdf" ;;
    *) echo "pdf" ;;
  esac
}
echo "| Input | Target | s | peak MiB | files left | Answer |"
echo "| --- | --- | ---: | ---: | ---: | --- |"
for src in "$work"/in/${1:-*}; do
  for target in $(targets_of "$src"); do
    out=$work/out; rm -rf "$out"; mkdir -p "$out"
    set +e
    /usr/bin/time -f '%e %M' -o "$work/time" timeout 120 "$QV" convert "$src" "$target" --save-dir "$out" \
      >"$work/stdout" 2>"$work/stderr"
    rc=$?
    set -e
    read -r secs kib < <(tail -1 "$work/time")
    left=$(find "$out" -type f | wc -l)
    if [[ $rc == 0 ]]; then
      answer="converted: $(find "$out" -type f -printf '%s' | head -1) bytes written"
    elif [[ $rc == 124 ]]; then
      answer="killed after 120 s"
    else
      answer="refused: \"$(tr '\n' ' ' <"$work/stderr" | sed 's/ *$//; s/|/\\|/g' | cut -c1-200)\""
    fi
    printf '| %s | %s | %s | %d | %d | %s |\n' "$(basename "$src")" "$target" "$secs" $((kib / 1024)) "$left" "$answer"
  done
done
