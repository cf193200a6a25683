#!/usr/bin/env bash
# Builds the program and writes a screenshot of each window to docs/screenshots/, taken from
# the real windows on a virtual display with sample cards.
source "$(dirname "$0")/common.sh"
install_missing run build screen test
build
# A private server for 合并到服务器's report.
SERVER_DIR="$(mktemp -d)"
chmod 755 "$SERVER_DIR" # the server runs as another user under root
trap '"$ROOT"/scripts/test-server.sh stop "$SERVER_DIR/pg" immediate >/dev/null 2>&1 || true; rm -rf "$SERVER_DIR"' EXIT
ORVANE_TEST_SERVER="$("$ROOT/scripts/test-server.sh" start "$SERVER_DIR/pg" port=5439 fsync=off)"
export ORVANE_TEST_SERVER
xvfb-run -a -s "-screen 0 1100x720x24" "$BUILD/tools/orvane_screenshots" "$ROOT/docs/screenshots"
# The main window at twice the scale on a 1920 × 1080 screen.
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$BUILD/tools/orvane_screenshots" "$ROOT/docs/screenshots" main-scale2
