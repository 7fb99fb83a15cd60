# Sourced by the tests of the Windows window program: a virtual display, a
# Japanese locale and a fresh Wine prefix of the test's own, and the
# driving of the program's window through them.  The test sets `source`
# (the repository) before it sources this, and `exe` (what `start` runs
# under Wine) before it starts it.
#
#   wine_desktop_test NAME TOOL...
#     ends the test as skipped (77) when a tool is missing, and makes its
#     scratch folder `work` (/tmp/quelvane-NAME-*); that folder, the
#     display and the prefix's wineserver go at every end.
#   wine_desktop_start PREFIX LOCALE_FOLDER
#     starts an X server on a free display number (DISPLAY), makes the
#     ja_JP.UTF-8 locale in LOCALE_FOLDER once (LOCPATH; code page 932 for
#     Wine, and the IPA font for "MS Gothic"), and makes PREFIX afresh with
#     a wineserver of its own (WINEPREFIX).  Wine makes no menu entries of
#     the desktop outside the prefix.
# Every Wine process runs under timeout, and the waits are for what the
# program shows (QUELVANE_WINDOW_LOG, the window's text as it is shown),
# never for a fixed time.
wine_desktop_xvfb="" wine_desktop_prefix=""

wine_desktop_test() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed"
      exit 77
    fi
  done
  work=$(mktemp -d "/tmp/quelvane-$name-XXXXXX")
  log="$work/window.log"
  trap wine_desktop_end EXIT
}

wine_desktop_start() {
  export WINEPREFIX=$1 LOCPATH=$2 LANG=ja_JP.UTF-8
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # The X server takes the first free display number itself (two tests
  # starting at once never share one) and writes it once it listens.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  wine_desktop_xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "FAIL: the X server did not start"
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done

  # localedef makes the locale's own folder but not the folders above it.
  # It is made beside its place and moved there, so that two tests making
  # it at once never see half of it.
  mkdir -p "$LOCPATH"
  if [ ! -d "$LOCPATH/ja_JP.UTF-8" ]; then
    local made
    made=$(mktemp -d "$LOCPATH/making-XXXXXX")
    localedef -i ja_JP -f UTF-8 "$made/ja_JP.UTF-8" >/dev/null 2>&1 &&
      mv -T "$made/ja_JP.UTF-8" "$LOCPATH/ja_JP.UTF-8" 2>/dev/null
    rm -rf "$made"
  fi
  if [ ! -d "$LOCPATH/ja_JP.UTF-8" ]; then
    echo "FAIL: the ja_JP.UTF-8 locale could not be made in $LOCPATH"
    exit 1
  fi

  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wine_desktop_prefix=$WINEPREFIX
  wineserver -p </dev/null >/dev/null 2>&1
  timeout 120 wineboot -i </dev/null >/dev/null 2>&1
  timeout 60 wine cmd /c exit </dev/null >/dev/null 2>&1
}

wine_desktop_end() {
  [ -n "$wine_desktop_prefix" ] && WINEPREFIX=$wine_desktop_prefix wineserver -k >/dev/null 2>&1
  if [ -n "$wine_desktop_xvfb" ]; then
    kill "$wine_desktop_xvfb" 2>/dev/null && wait "$wine_desktop_xvfb" 2>/dev/null
  fi
  rm -rf "$work"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
sha() { sha256sum "$1" | cut -d' ' -f1; }
message_text() { awk -F '\t' -v n="$1" '$1 == n { print $2 }' "$source/messages/messages.txt"; }

# The user's error record; a value of it as reg shows it ("0x40").
record_key='HKCU\Software\Quelvane\ErrorRecord'
record_value() {
  timeout 30 wine reg query "$record_key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { print $3 }'
}

# HTML pages opened with `opener` (tests/help_opener), which writes the
# command line it was given into $opened.
open_pages_with() {
  opened="$work/opened.txt"
  timeout 30 wine reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null 2>&1
  timeout 30 wine reg add 'HKCR\htmlfile\shell\open\command' /ve \
    /d "\"$(windows_path "$1")\" \"%1\"" /f >/dev/null 2>&1
  export QUELVANE_OPENED="$(windows_path "$opened")"
}
# True once the command is, tried every 0.1 s up to `tries` times.
eventually() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to 10 s until `file` is there and not empty.
wait_for_file() { eventually 100 test -s "$1"; }

# Starts `exe` in `folder` with the rest as its arguments and waits for the
# window program's window; the exit status goes to $work/status when it
# ends.
start() {
  local folder=$1
  shift
  rm -f "$log" "$work/status"
  (
    cd "$folder" &&
      QUELVANE_WINDOW_LOG="$(windows_path "$log")" timeout 120 wine "$exe" "$@" \
        </dev/null >/dev/null 2>"$work/stderr"
    echo $? >"$work/status"
  ) &
  window=$(timeout 30 xdotool search --sync --name '^quelvanew$' | head -n 1)
  [ -n "$window" ] || fail "no window"
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
}
shown() { [ -f "$log" ] && iconv -f CP932 -t UTF-8 "$log"; }
# Waits up to 30 s until the window has shown `text` `count` times.
wait_for() {
  local text=$1 count=${2:-1}
  for _ in $(seq 300); do
    [ "$(shown | grep -oF -- "$text" | wc -l)" -ge "$count" ] && return 0
    sleep 0.1
  done
  fail "never shown${count:+ ($count times)}: $text"
  shown | tail -n 5
  return 1
}
# The exit status once the program has ended (up to 60 s).
status() {
  for _ in $(seq 600); do
    [ -s "$work/status" ] && {
      cat "$work/status"
      return
    }
    sleep 0.1
  done
  echo "none"
}
keys() { xdotool key --delay 30 "$@"; }
type_() { xdotool type --delay 40 "$1"; }
# Answers the two prompts of a run: the zone, then the output's name.
answer() {
  wait_for "$zone_prompt"
  type_ "$1"
  keys Return
  wait_for "$name_prompt"
  type_ "$2"
  keys Return
}

zone_prompt='19の内１個入力）? '
name_prompt='出力ファイル名? '
end_prompt='終了　(Push Enter key) ? '
press_key='任意のキーを押してください'
# The sample's .mif and .mid as the golden test has them.
mapfile -t sample_hashes < <(grep -o '"[0-9a-f]\{64\}"' "$source/tests/golden_test.cpp" | tr -d '"')
