#!/usr/bin/env bash
# The Windows build and its tests (tools/test.sh --windows): quelvane.exe,
# quelvanew.exe and the installer cross-compiled into build-win/, then the
# unit and contract tests and the end-to-end tests run under Wine, the
# window program's and the installer's last.
#
# Wine is given a prefix of its own inside build-win/, made fresh for every
# run, and is started before the tests with its output on /dev/null: the
# first Wine process starts Wine's services, which keep its standard error
# open for as long as the wineserver lives, so a test runner reading that
# stream would wait for it.  The wineserver is stopped at every end.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-win
jobs=${QUELVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
started=$(date +%s)

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$jobs"
built=$(date +%s)

# Wine names the files on the Linux side in the character set of the
# locale: the Japanese names of the sample need UTF-8, also where the
# caller's locale is C or unset.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
  unset LC_ALL LC_CTYPE
  export LANG=C.UTF-8
fi
export WINEPREFIX="$PWD/$dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
# A server still running for the old prefix would outlive its folder: it
# goes first.
[ -d "$WINEPREFIX" ] && stop_wine
rm -rf "$WINEPREFIX"

trap stop_wine EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
ready=$(date +%s)

# The unit and contract tests, each run through the emulator; then
# quelvane.exe driven from here.
ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE 'end_to_end|window|installer'
tested=$(date +%s)
ctest --test-dir "$dir" --output-on-failure -L end_to_end
ended=$(date +%s)
# The window program, on a display and in a prefix of its own.
ctest --test-dir "$dir" --output-on-failure -L window
windowed=$(date +%s)
# The installer (built with the rest when makensis is there), installed
# and uninstalled in a prefix and on a display of its own.
ctest --test-dir "$dir" --output-on-failure -L installer
installed=$(date +%s)
echo "windows: build $((built - started)) s, prefix $((ready - built)) s," \
  "unit tests $((tested - ready)) s, end to end $((ended - tested)) s," \
  "window $((windowed - ended)) s, installer $((installed - windowed)) s"
