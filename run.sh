#!/usr/bin/env bash
# Install what is missing, build the release preset and start the widget.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/bootstrap
# shellcheck disable=SC1091
[ -f "$HOME/.cargo/env" ] && . "$HOME/.cargo/env"

cmake --preset release
cmake --build --preset release --target quintavellora
exec build/release/bin/quintavellora "$@"
