#!/usr/bin/env bash
# Renders the start window and the instructions box to PNG files without a display.
# Usage: scripts/render-window.sh [OUTPUT_DIR]   (default: docs/)
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-docs}"
bash scripts/setup.sh
bash scripts/build.sh
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen build/tests/render_window "$out"
echo "render-window: $out/start-window.png and $out/instructions-box.png"
