#!/usr/bin/env bash
# quelvanew.exe, the window program, under Wine on a virtual display: the
# sample typed through a whole conversion (the name edited with the arrows,
# Home, Delete, Insert and Japanese characters) to the golden bytes; a
# run-time error's report with the message library's text, waiting for a
# key; a break with Ctrl+C in the middle of a long run; the window closed
# (Alt+F4) at a prompt and in the middle of a run.  Screenshots of the run
# and of the report are kept in the build folder.
#
# The test has a display, a Wine prefix and a wineserver of its own: an X
# server on a free display number, a prefix made fresh inside the build
# folder in a Japanese locale (code page 932, and the IPA font for "MS
# Gothic"), both stopped at every end.  It waits for what the program shows
# (QUELVANE_WINDOW_LOG, the window's text as it is shown), never for a
# fixed time; every Wine process runs under timeout.
#
# Usage: windows_window_test.sh QUELVANEW_EXE MESSAGE_DLL SOURCE_DIR BUILD_DIR HELP_OPENER_EXE
set -uo pipefail
exe=$(realpath "$1") dll=$(realpath "$2") source=$(realpath "$3") build=$(realpath "$4")
help_opener=$(realpath "$5")
source "$source/tests/wine_desktop.sh"
wine_desktop_test window Xvfb xdotool localedef import g++
wine_desktop_start "$build/window-prefix" "$build/locale"
# The message library named by the user's setting; no crash dialog of
# Wine's own after a fault.
library_key='HKCU\Software\Quelvane\MessageLibrary'
set_library() {
  timeout 30 wine reg add "$library_key" /v Folder /t REG_SZ /d "$(windows_path "$1")" /f >/dev/null 2>&1
}
set_library "$(dirname "$dll")"
timeout 30 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# The help pages named by the user's setting, and a stand-in for the
# system's viewer of HTML pages that writes down what it was asked to open.
timeout 30 wine reg add 'HKCU\Software\Quelvane\Help' /v Folder /t REG_SZ \
  /d "$(windows_path "$build/help")" /f >/dev/null 2>&1
open_pages_with "$help_opener"

# --- The sample, typed ---------------------------------------------------
cp -r "$source/examples" "$work/sample"
start "$work/sample"
wait_for "$zone_prompt"
type_ 09
keys Return
wait_for "$name_prompt"
# "sampe", "l" put in before the "e"; Home, overwriting: "S"; at the end
# "xx" and one of them deleted; then Japanese characters as WM_CHAR.
type_ sampe
keys Left
type_ l
keys Home Insert
type_ S
keys End
type_ xx
keys Left Delete
type_ 地図
keys Return
wait_for "$end_prompt"
import -window root "$build/window-run.png"
keys Return
[ "$(status)" = 0 ] || fail "the typed sample: status $(cat "$work/status" 2>/dev/null)"
shown | grep -qF "${name_prompt}Samplex地図" || fail "the edited name is not shown"
[ "$(sha "$work/sample/Samplex地図.mif")" = "${sample_hashes[0]}" ] || fail "the typed sample: the .mif differs"
[ "$(sha "$work/sample/Samplex地図.mid")" = "${sample_hashes[1]}" ] || fail "the typed sample: the .mid differs"

# --- A run-time error: its report, the library's text, a key ----------
# Started elsewhere with the sample's folder as its one argument, as a
# folder dropped on it or Explorer's entry gives it.
# The output exists already: 64 when it is created.
printf 'kept' >"$work/sample/exists.mif"
start "$work" "$(windows_path "$work/sample")"
answer 09 exists
wait_for "$press_key"
import -window root "$build/window-report.png"
shown | grep -qE 'Quelvane \[[0-9]+行\]:エラー\[64\]' || fail "the report of 64 is not shown"
shown | grep -qF "$(message_text 64)" || fail "the library's text of 64 is not shown"
# F1 opens the help page of 64; the report still waits.
press_help_key
grep -qiF "$(windows_path "$build/help")\e64.html" "$opened" 2>/dev/null ||
  fail "F1 at the report opened: $(cat "$opened" 2>/dev/null)"
[ -s "$work/status" ] && fail "F1 ended the report's wait"
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
keys space
[ "$(status)" = 1 ] || fail "the report: status $(cat "$work/status" 2>/dev/null)"

# --- The command line: a usage error on standard error when it goes
# somewhere; a bare argument is a folder, as -C.
(cd "$work" && timeout 60 wine "$exe" one two </dev/null >/dev/null 2>"$work/usage.err")
usage_status=$?
[ "$usage_status" = 2 ] || fail "two folders: status $usage_status"
grep -qF 'unexpected argument two' "$work/usage.err" || fail "two folders: $(cat "$work/usage.err")"
(cd "$work" && timeout 60 wine "$exe" -z 09 -o bare "$(windows_path "$work/sample")" </dev/null >/dev/null 2>&1)
usage_status=$?
[ "$usage_status" = 0 ] || fail "unattended with a folder: status $usage_status"
[ "$(sha "$work/sample/bare.mif")" = "${sample_hashes[0]}" ] || fail "unattended with a folder: the .mif differs"

# --- A long run: a break, and the window closed -------------------------
g++ -std=c++20 -O2 -o "$work/gen" "$source/bench/gen/gen.cpp" || fail "bench/gen does not build"
"$work/gen" "$work/long" --folders 60 >/dev/null || fail "bench/gen makes no set"
ends_with_1a() { [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 1a ]; }

start "$work/long"
answer 09 broken
wait_for ' その他 ' 2
keys ctrl+c
wait_for "$press_key"
shown | grep -qE '中断しました Quelvane\[[0-9]+行\] ' || fail "the break message is not shown"
keys space
[ "$(status)" = 130 ] || fail "the break: status $(cat "$work/status" 2>/dev/null)"
for file in broken.mif broken.mid; do
  ends_with_1a "$work/long/$file" || fail "after the break, $file does not end with 0x1A"
done
shown | tail -n 3 | grep -qF "$end_prompt" && fail "the broken run reached its end"

# Closed at a prompt: at once, nothing more shown.
start "$work/long"
wait_for "$zone_prompt"
keys alt+F4
[ "$(status)" = 129 ] || fail "closed at the prompt: status $(cat "$work/status" 2>/dev/null)"
shown | tail -c 40 | grep -qF "$zone_prompt" || fail "closed at the prompt: more was shown"

# Closed in the middle of the run: the files are closed, each with 0x1A.
start "$work/long"
answer 09 closed
wait_for ' その他 ' 2
keys alt+F4
[ "$(status)" = 129 ] || fail "closed mid-run: status $(cat "$work/status" 2>/dev/null)"
for file in closed.mif closed.mid; do
  ends_with_1a "$work/long/$file" || fail "closed mid-run: $file does not end with 0x1A"
done
shown | grep -qF "$end_prompt" && fail "the closed run reached its end"

# --- A fault: its box, shown by the record's process, then its values --
# The process that the fault filter of the window program starts (with the
# box asked for in its environment, as the filter leaves it): the box
# first, titled as the window was, and the values only once it is closed.
timeout 30 wine reg delete "$record_key" /f >/dev/null 2>&1
(QUELVANE_FAULT_BOX=1 timeout 60 wine "$exe" --fault-record 74 0x14000f2c1 3221225477 \
  </dev/null >/dev/null 2>&1; echo $? >"$work/fault.status") &
box=$(timeout 30 xdotool search --sync --name '^quelvanew$' | head -n 1)
if [ -z "$box" ]; then
  fail "no fault box"
else
  [ -z "$(record_value XLINE)" ] || fail "the fault's values were written before its box was answered"
  import -window root "$build/window-fault.png"
  timeout 10 xdotool windowfocus --sync "$box" 2>/dev/null
  keys Return
  for _ in $(seq 100); do
    [ -s "$work/fault.status" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/fault.status" 2>/dev/null)" = 0 ] || fail "the fault's record: status $(cat "$work/fault.status" 2>/dev/null)"
  declare -A fault=([XLINE]=0x4a [XCODE]=0xc0000005 [XADDR]=0x14000f2c1 [XMODL]=Quelvane)
  for name in "${!fault[@]}"; do
    [ "$(record_value "$name")" = "${fault[$name]}" ] || fail "fault record: $name is '$(record_value "$name")'"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "the window program: all passed"
