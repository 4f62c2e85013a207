# Helpers shared by the bench/*/run.sh scripts. A script sets `root` (the checkout)
# and sources this file after `set -euo pipefail`.

die() { echo "run.sh: $*" >&2; exit 1; }
q() { printf '%q' "$1"; }

need_time() { [[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (apt-get install time)"; }

# QV, by default build/release/bin/qv, built with the release preset when missing.
find_qv() {
  if [[ -z "${QV:-}" ]]; then
    QV=$root/build/release/bin/qv
    if [[ ! -x $QV ]]; then
      (cd "$root" && cmake --preset release && cmake --build --preset release --target qv)
    fi
  fi
  [[ -x $QV ]] || die "no qv binary at $QV"
}

# A fresh folder in `work` for bench $1, removed on exit unless KEEP=1.
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/qv-$1-bench.XXXXXX")
  if [[ ${KEEP:-0} != 1 ]]; then trap 'rm -rf "$work"' EXIT; else echo "work folder: $work"; fi
  # qv remembers output folders in its data folder; keep that inside the work folder.
  export XDG_DATA_HOME=$work/xdg
  mkdir -p "$XDG_DATA_HOME"
}

# One hyperfine run of the commands `cmd[KEY]` for each KEY of `order`, RUNS times
# each, named by their keys; before each run the prepare command $1 (by default an
# empty `out`). Times go to $work/times.json.
time_commands() {
  local prepare=${1:-"rm -rf $(q "$out") && mkdir $(q "$out")"} key args=()
  echo "== hyperfine, $runs runs each"
  for key in "${order[@]}"; do args+=(-n "$key" "${cmd[$key]}"); done
  hyperfine --style basic --warmup 1 --runs "$runs" --prepare "$prepare" --export-json "$work/times.json" "${args[@]}"
}

# The median seconds of hyperfine's run named $1.
median() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .median' "$work/times.json"; }

# Puts "$results.new" in place of `results`, keeping a section "## Where the time goes"
# written by hand at the end of the old file, and shows it.
publish_results() {
  if [[ -f $results ]] && grep -q '^## Where the time goes' "$results"; then
    { echo; sed -n '/^## Where the time goes/,$p' "$results"; } >> "$results.new"
  fi
  mv "$results.new" "$results"
  echo
  cat "$results"
}
