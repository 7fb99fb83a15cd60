#!/usr/bin/env bash
# quelvanew.exe, the window program, under Wine on a virtual display: the
# sample typed through a whole conversion (the name edited with the arrows,
# Home, Delete, Insert and Japanese characters) to the golden bytes; a
# run-time error's report with the message library's text, waiting for a
# key; a break with Ctrl+C in the middle of a long run, and with Ctrl+X at
# a prompt; the beep of a character that code page 932 cannot hold; the
# window closed (Alt+F4) at a prompt and in the middle of a run; the
# user's session ended in the middle of a run; the program where its
# window cannot be made, whose report is a message box.  Screenshots of
# the run, of the report and of the box are kept in the build folder.
#
# The test has a display, a Wine prefix and a wineserver of its own: an X
# server on a free display number, a prefix made fresh inside the build
# folder in a Japanese locale (code page 932, and the IPA font for "MS
# Gothic"), both stopped at every end.  It waits for what the program shows
# (QUELVANE_WINDOW_LOG, the window's text as it is shown), never for a
# fixed time; every Wine process runs under timeout.
#
# Usage: windows_window_test.sh QUELVANEW_EXE MESSAGE_DLL SOURCE_DIR BUILD_DIR HELP_OPENER_EXE
#          WINDOW_PROBE_EXE REFUSE_WINDOW_HOOK_DLL
set -uo pipefail
exe=$(realpath "$1") dll=$(realpath "$2") source=$(realpath "$3") build=$(realpath "$4")
help_opener=$(realpath "$5") probe=$(realpath "$6") hook=$(realpath "$7")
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

# F1 in `window` opens the help page of 64: the stand-in viewer writes
# down what it was asked to open.  `what` names the wait in a failure.
expect_help_of_64() {
  local window=$1 what=$2
  rm -f "$opened"
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
  keys F1
  wait_for_file "$opened"
  grep -qiF "$(windows_path "$build/help")\e64.html" "$opened" 2>/dev/null ||
    fail "F1 at $what opened: $(cat "$opened" 2>/dev/null)"
}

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
shown | grep -qF "${name_prompt}Samplex地図" || fail "the edited name is not shown: $(shown | grep -F "$name_prompt")"
[ "$(sha "$work/sample/Samplex地図.mif")" = "${sample_hashes[0]}" ] || fail "the typed sample: the .mif differs"
[ "$(sha "$work/sample/Samplex地図.mid")" = "${sample_hashes[1]}" ] || fail "the typed sample: the .mid differs"

# --- A run-time error: its report, the library's text, a key ----------
# Started elsewhere with the sample's folder as its one argument, as a
# folder dropped on it or Explorer's entry gives it.
# The output exists already: 64 when it is created.
printf 'kept' >"$work/sample/exists.mif"
start "$work" "$(windows_path "$work/sample")"
wait_for "$zone_prompt"
type_ 09
keys Return
wait_for "$name_prompt"
# Two characters that code page 932 cannot hold, as WM_CHAR: each beeps
# (a BEL in the log) and is not taken.
type_ ex한is〜ts
keys Return
wait_for "$press_key"
[ "$(shown | tr -cd '\a' | wc -c)" = 2 ] || fail "the characters code page 932 cannot hold: $(shown | tr -cd '\a' | wc -c) beeps"
# The beeps come before the typed line, which is shown when it is done.
shown | tr -d '\a' | grep -qF "${name_prompt}exists" ||
  fail "a refused character was taken: $(shown | tr -d '\a' | grep -F "$name_prompt")"
import -window root "$build/window-report.png"
shown | grep -qE 'Quelvane \[[0-9]+行\]:エラー\[64\]' || fail "the report of 64 is not shown"
shown | grep -qF "$(message_text 64)" || fail "the library's text of 64 is not shown"
# F1 opens the help page of 64; the report still waits.
expect_help_of_64 "$window" "the report"
[ -s "$work/status" ] && fail "F1 ended the report's wait"
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
keys space
[ "$(status)" = 1 ] || fail "the report: status $(cat "$work/status" 2>/dev/null)"

# --- Ctrl+X at a prompt: a line end, then the break and its key wait ----
start "$work/sample"
wait_for "$zone_prompt"
type_ 0
keys ctrl+x
wait_for "$press_key"
shown | grep -qF "${zone_prompt}0"$'\r' || fail "Ctrl+X: no line end after the typed text"
shown | grep -qE '^中断しました Quelvane\[5行\] ' || fail "Ctrl+X: no break at step 5: $(shown | tail -n 3)"
keys space
[ "$(status)" = 130 ] || fail "Ctrl+X: status $(cat "$work/status" 2>/dev/null)"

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

# The user's session ended mid-run, as the system ends it: asked first,
# or told without asking; the process is ended as soon as WM_ENDSESSION
# has returned.  The channels are closed by then, each output with its
# 0x1A.  Asked first, the window answers yes and takes no further look:
# WM_ENDSESSION finds the window gone, or (sent while the look that took
# the question still lasts) closes the channels itself.
for way in query end; do
  start "$work/long"
  answer 09 "session-$way"
  wait_for ' その他 ' 2
  answers=$(timeout 60 wine "$probe" end-session quelvanew "$way" </dev/null 2>&1 | tr -d '\r')
  case $way in
    query) expected=$'query answered 1\nend (answered|unanswered)' ;;
    end) expected='end answered' ;;
  esac
  [[ "$answers" =~ ^$expected$ ]] || fail "the session's end ($way): the window answered '$answers'"
  status >/dev/null
  for file in "session-$way.mif" "session-$way.mid"; do
    ends_with_1a "$work/long/$file" || fail "the session's end ($way): $file does not end with 0x1A"
  done
  shown | grep -qF "$end_prompt" && fail "the session's end ($way): the run reached its end"
done

# --- The window cannot be made: the report is a message box -----------
# A hook of the system's refuses the making of the text window (as where
# no desktop takes it); the prompts are answered on standard input, the
# script's way.
timeout 30 wine reg delete "$record_key" /f >/dev/null 2>&1
rm -f "$work/status"
(
  cd "$work/sample" &&
    printf '09\nexists\n' | timeout 120 wine "$probe" refuse-window "$hook" "$exe" \
      >"$work/box.out" 2>"$work/box.err"
  echo $? >"$work/status"
) &
box=$(timeout 30 xdotool search --sync --name '^quelvanew\.EXE$' | head -n 1)
if [ -z "$box" ]; then
  fail "no report box"
else
  import -window root "$build/window-box.png"
  timeout 60 wine "$probe" texts quelvanew.EXE </dev/null 2>/dev/null | tr -d '\r' >"$work/box.texts"
  grep -qxF $'Static\t\\nQuelvane [12行]:エラー[64]\\n'"$(message_text 64)" "$work/box.texts" ||
    fail "the report box's text: $(cat "$work/box.texts")"
  [ "$(grep -c $'^Button\t' "$work/box.texts")" = 2 ] && grep -qxF $'Button\tOK' "$work/box.texts" ||
    fail "the report box's buttons: $(grep Button "$work/box.texts")"
  [ -s "$work/status" ] && fail "the report box did not wait"
  # F1 in the box opens the help page of 64 (Wine's own Help button does
  # nothing: it is not pressed here); the box still waits.
  expect_help_of_64 "$box" "the report box"
  timeout 10 xdotool windowfocus --sync "$box" 2>/dev/null
  keys Return
fi
[ "$(status)" = 1 ] || fail "the report box: status $(cat "$work/status" 2>/dev/null)"
grep -qF 'エラー[64]' "$work/box.out" && fail "the report box's text was shown as text too"
grep -qF "${name_prompt}exists" "$work/box.out" || fail "without a window, the prompts: $(cat "$work/box.out")"
[ "$(record_value CODE)" = 0x40 ] || fail "the report box: CODE is '$(record_value CODE)'"
# Unattended, no box: the run ends by itself with its line on standard error.
(cd "$work/sample" && timeout 60 wine "$probe" refuse-window "$hook" "$exe" -z 09 -o exists \
  </dev/null >/dev/null 2>"$work/box.err")
box_status=$?
[ "$box_status" = 1 ] || fail "unattended without a window: status $box_status"
grep -qF 'error 64 at step 12' "$work/box.err" || fail "unattended without a window: $(cat "$work/box.err")"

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
  wait_for_file "$work/fault.status"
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
