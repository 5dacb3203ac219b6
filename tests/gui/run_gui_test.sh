#!/usr/bin/env bash
# Runs one GUI test program headless: `offscreen` for widget-only tests,
# `xvfb` for tests that need OpenGL (a virtual X server per run).
set -euo pipefail
mode="$1"
shift
XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
# Settings (the recent programs) go to a folder of the run, never the user's.
export XDG_CONFIG_HOME="$XDG_RUNTIME_DIR/config"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
case "$mode" in
  offscreen) QT_QPA_PLATFORM=offscreen "$@" ;;
  xvfb) env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" "$@" ;;
  *) echo "run_gui_test.sh: unknown mode $mode" >&2; exit 2 ;;
esac
