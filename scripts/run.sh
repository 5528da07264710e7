#!/usr/bin/env bash
# Installs what is missing, builds the release, and starts Pictavo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -x build/release/pictavo ]; then
  exec build/release/pictavo "$@"
fi
# Until the window lands, the command-line converter is the program.
exec build/release/pictavo-cli "${@:---help}"
