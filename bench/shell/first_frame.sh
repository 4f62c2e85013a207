#!/usr/bin/env bash
# Start of the widget to its first painted frame, under a private Xvfb.
#   bench/shell/first_frame.sh [PROGRAM] [RUNS]
# PROGRAM is a quintavellora built with the test hooks (QV_SHELL_TEST_HOOKS, on in builds
# with tests; a release build without tests needs -DQV_SHELL_TEST_HOOKS=ON, or no frame is
# ever reported); default: the release preset's. The first run starts with an empty data
# folder (cold); the rest reuse it (warm). Prints each run and the warm median in ms.
set -euo pipefail

program=${1:-$(dirname "$0")/../../build/release/bin/quintavellora}
runs=${2:-6}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number when it is ready.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$work/display")"

# Two animation frames after the script runs: the first frame has been produced.
export QV_TEST_SCRIPT="requestAnimationFrame(() => requestAnimationFrame(() => webkit.messageHandlers.qvtest.postMessage('painted')))"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

times=()
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  coproc app { exec "$program" 2>>"$work/stderr.log"; }
  painted=""
  loaded=""
  while IFS= read -r -t 30 line <&"${app[0]}"; do
    case "$line" in
      "qvtest loaded qv://app/"*) loaded=$(date +%s%N) ;;
      "qvtest painted") painted=$(date +%s%N); break ;;
    esac
  done
  kill -TERM "$app_PID" 2>/dev/null || true
  wait "$app_PID" 2>/dev/null || true
  [ -n "$painted" ] || { echo "run $i: no frame within 30 s" >&2; cat "$work/stderr.log" >&2; exit 1; }
  ms=$(( (painted - start) / 1000000 ))
  label=warm; [ "$i" -eq 1 ] && label=cold
  echo "run $i ($label): ${ms} ms (page loaded at $(( (${loaded:-$painted} - start) / 1000000 )) ms)"
  [ "$i" -gt 1 ] && times+=("$ms")
done

if [ "${#times[@]}" -gt 0 ]; then
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "first painted frame, warm median: ${median} ms (target < 300 ms)"
fi
