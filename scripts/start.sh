#!/usr/bin/env bash
# Installs what is missing, builds, and starts the generator's window. An
# optional argument names a .bin program to open at start.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "start.sh: quasmir_gen is built (build/quasmir_gen), but there is no display to show it on." >&2
  echo "Run this from a desktop session, or under a virtual screen: xvfb-run -a bash scripts/start.sh" >&2
  exit 1
fi
exec build/quasmir_gen "$@"
