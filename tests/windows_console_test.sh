#!/usr/bin/env bash
# quelvane.exe on Wine's console in a tmux pane: the title, a line edited
# with the arrows, Home, End, Backspace, Delete, Insert and a Japanese
# character, the sample converted under the edited name; Ctrl+X and a
# run-time error waiting for any key.
#
# Where Wine's console differs from Windows, the keys are typed as Wine
# reads them, and what Wine cannot give is left to the unit tests of the
# key mapping:
# - tmux's own Home and End keys (ESC [1~ and ESC [4~) reach a Wine
#   console as no key at all; Wine knows the xterm forms, ESC [H and ESC [F,
#   and those are typed here.
# - Ctrl+C with processed input off ends the process under Wine instead of
#   arriving as a key, and the console's close event never comes: neither
#   is typed here.
#
# Usage: windows_console_test.sh QUELVANE_EXE SOURCE_DIR
set -uo pipefail
exe=$(realpath "$1") source=$(realpath "$2")
export WINEDEBUG="${WINEDEBUG:--all}"
: "${WINEPREFIX:?the prefix of tools/test.sh --windows}"
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed"
  exit 77
fi
work=$(mktemp -d /tmp/quelvane-console-XXXXXX)
socket="quelvane-console-$$"
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Starts the program in a fresh pane in `folder`; the pane shows its exit
# status when it ends.
start() {
  tmux_ kill-server >/dev/null 2>&1
  for _ in 1 2 3; do
    tmux_ -f /dev/null new-session -d -x 100 -y 30 -s run \
      "cd '$1' && WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine '$exe'; echo \"EXIT=\$?\"; sleep 60" \
      2>>"$work/tmux.log"
    sleep 0.5
    tmux_ has-session -t run 2>/dev/null && return 0
    echo "the tmux server went away at its start; again" >>"$work/tmux.log"
  done
  fail "no tmux session: $(cat "$work/tmux.log")"
  return 1
}
screen() { tmux_ capture-pane -p -t run; }
# Waits up to 20 s for `text` on the screen.
wait_for() {
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never shown: $1"
  echo "--- the screen:"
  screen
  return 1
}
keys() { tmux_ send-keys -t run "$@"; sleep 0.2; }
text() { tmux_ send-keys -t run -l "$1"; sleep 0.2; }

zone_prompt='（01,02,……,19の内１個入力）?'
name_prompt='出力ファイル名?'
home=$'\e[H' end=$'\e[F'

# --- Editing the name and converting the sample --------------------------
cp -r "$source/examples" "$work/sample"
start "$work/sample" || exit 1
wait_for "$zone_prompt" || exit 1
[ "$(tmux_ display -p -t run '#{pane_title}')" = quelvane ] ||
  fail "the title is '$(tmux_ display -p -t run '#{pane_title}')'"
keys 0 9 Enter
wait_for "$name_prompt" || exit 1
# "abd", Left, "c" -> "abcd"; Home, "x" -> "xabcd"; End, Backspace ->
# "xabc"; Home, Delete -> "abc"; Insert (replacing), "Z" -> "Zbc"; Insert
# again, End, "地図" -> "Zbc地図"; Left, Backspace -> "Zbc図"; Right,
# Ctrl+E (nothing after the cursor) -> "Zbc図".
text abd
keys Left
text c
text "$home"
text x
text "$end"
keys BSpace
text "$home"
keys DC IC
text Z
keys IC
text "$end"
text 地図
keys Left BSpace Right C-e
wait_for "$name_prompt Zbc図" || exit 1
keys Enter
wait_for '終了　(Push Enter key) ?' || exit 1
keys Enter
wait_for "EXIT=0" || exit 1
sample_mif=$(grep -o '"[0-9a-f]\{64\}"' "$source/tests/golden_test.cpp" | head -n 1 | tr -d '"')
[ -f "$work/sample/Zbc図.mif" ] || fail "no Zbc図.mif: $(ls "$work/sample")"
[ "$(sha256sum "$work/sample/Zbc図.mif" | cut -d' ' -f1)" = "$sample_mif" ] ||
  fail "Zbc図.mif is not the sample's .mif"

# --- Ctrl+X at the zone prompt: the break, then any key ------------------
start "$work/sample" || exit 1
wait_for "$zone_prompt" || exit 1
keys C-x
wait_for '中断しました Quelvane[5行]' || exit 1
wait_for '任意のキーを押してください' || exit 1
screen | grep -q 'EXIT=' && fail "the break did not wait for a key"
keys q
wait_for "EXIT=130"

# --- A run-time error: the report waits for any key ----------------------
mkdir -p "$work/empty"
start "$work/empty" || exit 1
wait_for "$zone_prompt" || exit 1
keys 0 9 Enter
wait_for "$name_prompt" || exit 1
text out
keys Enter
wait_for 'Quelvane [11行]:エラー[63]' || exit 1
wait_for '任意のキーを押してください' || exit 1
keys Space
wait_for "EXIT=1"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "quelvane.exe on Wine's console: every case as expected"
