#!/usr/bin/env bash
# Installs what is missing, builds the release, and starts Pictavo. Without a
# display it converts the sample pictures with the command-line converter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pictavo pictavo-cli
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/pictavo "$@"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): converting the sample pictures instead."
out="$PWD/build/release/samples.pdf"
build/release/pictavo-cli --quiet --title "Pictavo samples" -o "$out" samples/
echo "$out"
