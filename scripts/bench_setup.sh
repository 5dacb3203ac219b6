#!/usr/bin/env bash
# What the peer comparison (bench/peer_compare.py) needs beyond the build:
# Debian's python3-opencv for the system's Python, installed when missing.
# The test command never runs this; the benchmarks do not need it.
set -euo pipefail
if /usr/bin/python3 -c 'import cv2, numpy' 2> /dev/null; then exit 0; fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends python3-opencv python3-numpy
