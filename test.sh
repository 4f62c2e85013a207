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
  for target in xml:xml_reader_fuzz metafile:metafile_fuzz compound:compound_file_fuzz \
    truetype:truetype_names_fuzz; do
    mkdir -p "$corpus/${target%%:*}"
    cp tests/fuzz/corpus/"${target%%:*}"/* "$corpus/${target%%:*}"/
    build/fuzz/bin/"${target#*:}" -max_total_time="${QV_FUZZ_SECONDS:-30}" -print_final_stats=1 \
      "$corpus/${target%%:*}" 2>&1 | tail -n 4
  done
fi

ctest --preset debug
