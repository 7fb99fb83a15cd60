#!/usr/bin/env bash
# The installer under Wine on a virtual display: its pages in Japanese and
# in English; a silent install (/S) and what it leaves: the files in
# Program Files\Quelvane, the per-machine settings, the Start menu entry,
# the folders' context menu entry and the uninstall entry.  The context
# menu's command, read back from the registry, is started as the shell
# starts it with the sample's folder for %1, and the installed window
# program is typed through a conversion to the golden bytes, then through a
# report whose F1 opens the installed help page; the Start menu entry
# converts the sample in the user's folder.  Then a silent uninstall,
# which leaves nothing but the user's own keys: the error record and the
# user's settings.
#
# The test has a display, a Wine prefix (Japanese locale) and a wineserver
# of its own (tests/wine_desktop.sh); it waits for the programs' own signs
# (a window title, the window's text, the registry), never for a fixed
# time, and every Wine process runs under timeout.
#
# Usage: windows_installer_test.sh SETUP_EXE STAGED_FILES SOURCE_DIR BUILD_DIR
#                                  RUN_COMMAND_LINE_EXE HELP_OPENER_EXE
# STAGED_FILES is the folder of the programs and the library as the
# installer holds them.
set -uo pipefail
setup=$(realpath "$1") staged=$(realpath "$2") source=$(realpath "$3") build=$(realpath "$4")
runner=$(realpath "$5") help_opener=$(realpath "$6")
source "$source/tests/wine_desktop.sh"
wine_desktop_test installer Xvfb xdotool localedef import
wine_desktop_start "$build/installer-prefix" "$build/locale"
open_pages_with "$help_opener"

version=$(basename "$setup")
version=${version#quelvane-}
version=${version%-setup.exe}
folder="$WINEPREFIX/drive_c/Program Files/Quelvane"
installed='C:\Program Files\Quelvane'
start_link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quelvane.lnk"
settings_key='HKLM\Software\Quelvane'
menu_key='HKLM\Software\Classes\Directory\shell\Quelvane'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quelvane'
user_library_key='HKCU\Software\Quelvane\MessageLibrary'

key_exists() { timeout 30 wine reg query "$1" >/dev/null 2>&1; }
key_gone() { ! key_exists "$1"; }
windows_titled() { xdotool search --name "^$1\$" 2>/dev/null | wc -l; }
window_gone() { [ "$(windows_titled quelvanew)" = 0 ]; }
# A REG_SZ value of `key` itself (not of its subkeys), "" naming the key's
# default value; read from reg's export, which keeps every character.
reg_text() {
  local file="$work/value.reg"
  rm -f "$file"
  timeout 30 wine reg export "$1" "$(windows_path "$file")" /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | awk -v name="$2" '
    /^\[/ { sections++; next }
    sections == 1 {
      key = name == "" ? "@" : "\"" name "\""
      if (index($0, key "=\"") == 1) {
        text = substr($0, length(key) + 3)
        text = substr(text, 1, length(text) - 1)
        gsub(/\\\\/, "\001", text)
        gsub(/\\"/, "\"", text)
        gsub(/\001/, "\\", text)
        print text
        found = 1
      }
    }
    END { exit !found }'
}
expect_text() {
  local got
  got=$(reg_text "$1" "$2")
  [ "$got" = "$3" ] || fail "$1 ${2:-(default)} is '$got', not '$3'"
}

# --- The pages: Japanese in a Japanese locale, English in another -------
# Each one's window is found by its title, then closed; the warning that
# asks whether to stop is answered with its default, yes.
warning_shown() { [ "$(windows_titled "$1")" -ge 2 ]; }
pages() {
  local title=$1 shot=$2 window
  shift 2
  rm -f "$work/pages.status"
  (env "$@" timeout 60 wine "$setup" </dev/null >/dev/null 2>&1; echo $? >"$work/pages.status") &
  window=$(timeout 30 xdotool search --sync --name "^$title\$" | head -n 1)
  if [ -z "$window" ]; then
    fail "no installer window titled $title"
    return
  fi
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
  import -window root "$build/$shot"
  keys alt+F4
  # The warning is a second window of the same title.
  eventually 100 warning_shown "$title" || fail "$title: closing asked nothing"
  keys Return
  eventually 300 test -s "$work/pages.status" ||
    fail "$title: the installer did not end when it was closed"
}
pages "Quelvane $version セットアップ" installer-ja.png LANG=ja_JP.UTF-8
pages "Quelvane $version Setup" installer-en.png LANG=C.UTF-8
[ -e "$folder" ] && fail "a closed installer installed something"

# --- The silent install -------------------------------------------------
timeout 120 wine "$setup" /S </dev/null >/dev/null 2>&1
install_status=$?
[ "$install_status" = 0 ] || fail "the silent install: status $install_status"
for file in quelvane.exe quelvanew.exe quelvane-messages.dll; do
  cmp -s "$staged/$file" "$folder/$file" || fail "installed $file differs or is missing"
done
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller"
pages_installed=0
for page in "$build"/help/*.html; do
  cmp -s "$page" "$folder/help/$(basename "$page")" || fail "help page $(basename "$page") differs or is missing"
  pages_installed=$((pages_installed + 1))
done
[ "$pages_installed" -gt 0 ] || fail "no help pages were built"
[ -f "$start_link" ] || fail "no Start menu entry"
expect_text "$settings_key\\MessageLibrary" Folder "$installed"
expect_text "$settings_key\\Help" Folder "$installed\\help"
expect_text "$menu_key" "" "Quelvane で変換"
command=$(reg_text "$menu_key\\command" "")
[ "$command" = "\"$installed\\quelvanew.exe\" \"%1\"" ] || fail "the context menu's command is '$command'"
expect_text "$uninstall_key" DisplayName Quelvane
expect_text "$uninstall_key" DisplayVersion "$version"
expect_text "$uninstall_key" UninstallString "\"$installed\\uninstall.exe\""
expect_text "$uninstall_key" QuietUninstallString "\"$installed\\uninstall.exe\" /S"

# --- The Start menu entry: the window program in the user's folder ------
# Started as the shell starts a link, with the sample copied into the
# profile.  Wine's start returns at once for a link, without the program's
# status: the program's own sign of its end is its window going away.
profile=$(timeout 30 wine cmd /c 'echo %USERPROFILE%' </dev/null 2>/dev/null | tr -d '\r')
home=$(timeout 30 winepath -u "$profile" 2>/dev/null)
if [ -z "$home" ] || [ ! -d "$home" ]; then
  fail "no profile folder ('$profile')"
else
  cp -r "$source/examples/." "$home/"
  exe=start
  start "$work" 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quelvane.lnk'
  answer 09 menu
  wait_for "$end_prompt"
  keys Return
  eventually 300 window_gone || fail "the Start menu entry's window stays"
  [ "$(sha "$home/menu.mif")" = "${sample_hashes[0]}" ] || fail "the Start menu entry: the .mif differs"
  [ "$(sha "$home/menu.mid")" = "${sample_hashes[1]}" ] || fail "the Start menu entry: the .mid differs"
fi

# --- The context menu's command on the sample's folder ------------------
# A folder whose name has a blank and Japanese characters, as the shell
# gives it for %1; started from elsewhere.
sample="$work/地図 データ"
cp -r "$source/examples" "$sample"
exe=$runner
on_sample=${command//%1/$(windows_path "$sample")}
start "$work" "$on_sample"
answer 09 変換
wait_for "$end_prompt"
keys Return
[ "$(status)" = 0 ] || fail "the sample from the context menu: status $(cat "$work/status" 2>/dev/null)"
[ "$(sha "$sample/変換.mif")" = "${sample_hashes[0]}" ] || fail "the sample from the context menu: the .mif differs"
[ "$(sha "$sample/変換.mid")" = "${sample_hashes[1]}" ] || fail "the sample from the context menu: the .mid differs"

# A report (the output exists: 64), with the installed library's text; F1
# opens the installed page, found through the per-machine setting alone.
# The run leaves the user's error record.
printf 'kept' >"$sample/exists.mif"
start "$work" "$on_sample"
answer 09 exists
wait_for "$press_key"
shown | grep -qF "$(message_text 64)" || fail "the library's text of 64 is not shown"
rm -f "$opened"
keys F1
wait_for_file "$opened"
grep -qiF "$installed\\help\\e64.html" "$opened" 2>/dev/null ||
  fail "F1 at the report opened: '$(cat "$opened" 2>/dev/null)'"
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
keys space
[ "$(status)" = 1 ] || fail "the report: status $(cat "$work/status" 2>/dev/null)"
[ "$(record_value CODE)" = 0x40 ] || fail "the report left no error record (CODE '$(record_value CODE)')"
# A setting of the user's own.
timeout 30 wine reg add "$user_library_key" /v Folder /t REG_SZ /d 'D:\mine' /f >/dev/null 2>&1

# --- The silent uninstall -----------------------------------------------
# The uninstaller starts a copy of itself that does the work and ends at
# once; the uninstall entry is the last thing that copy removes.
timeout 60 wine "$installed\\uninstall.exe" /S </dev/null >/dev/null 2>&1
uninstall_status=$?
[ "$uninstall_status" = 0 ] || fail "the silent uninstall: status $uninstall_status"
eventually 100 key_gone "$uninstall_key" || fail "the uninstall entry is still there"
[ -e "$folder" ] && fail "the program's folder is still there: $(ls -R "$folder")"
[ -e "$start_link" ] && fail "the Start menu entry is still there"
key_exists "$settings_key" && fail "the per-machine settings are still there"
key_exists "$menu_key" && fail "the context menu entry is still there"
[ "$(record_value CODE)" = 0x40 ] || fail "the user's error record is gone (CODE '$(record_value CODE)')"
expect_text "$user_library_key" Folder 'D:\mine'

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "the installer: all passed"
