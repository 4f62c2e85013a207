#!/usr/bin/env bash
# The full check: install what is missing, build the debug preset (ASan + UBSan), fuzz the
# XML reader, the metafile converters, the XLS container check and the TrueType name reader
# for a bounded time each, then run every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/bootstrap --for-tests
# shellcheck disable=SC1091
[ -f "$HOME/.cargo/env" ] && . "$HOME/.cargo/env"

cmake --preset debug
cmake --build --preset debug

if command -v clang++ >/dev/null 2>&1; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target xml_reader_fuzz metafile_fuzz compound_file_fuzz \
    truetype_names_fuzz
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
  # Each fuzzer gets a core of its own for its whole time, as many at once as there are
  # cores: the same search in less wall time.
  targets=(xml:xml_reader_fuzz metafile:metafile_fuzz compound:compound_file_fuzz
    truetype:truetype_names_fuzz)
  slots=$(nproc)
  failed=0
  for ((first = 0; first < ${#targets[@]}; first += slots)); do
    names=()
    pids=()
    for target in "${targets[@]:first:slots}"; do
      name=${target%%:*}
      mkdir -p "$corpus/$name"
      cp tests/fuzz/corpus/"$name"/* "$corpus/$name"/
      build/fuzz/bin/"${target#*:}" -max_total_time="${QV_FUZZ_SECONDS:-30}" -print_final_stats=1 \
        "$corpus/$name" >"$corpus/$name.log" 2>&1 &
      names+=("$name")
      pids+=($!)
    done
    for i in "${!pids[@]}"; do
      status=0
      wait "${pids[i]}" || status=$?
      if ((status == 0)); then
        tail -n 4 "$corpus/${names[i]}.log"
      else
        tail -n 40 "$corpus/${names[i]}.log"
        echo "test.sh: the ${names[i]} fuzzer failed ($status)" >&2
        failed=1
      fi
    done
  done
  ((failed == 0))
fi

ctest --preset debug
