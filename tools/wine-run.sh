#!/usr/bin/env bash
# Runs a Windows program of the build under Wine (the emulator of the
# Windows build's tests).  The prefix is the one tools/test.sh --windows
# made and started; Wine's own diagnostics stay off unless WINEDEBUG asks.
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
