#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts Tavrine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tavrine
exec build/release/runner/tavrine "$@"
