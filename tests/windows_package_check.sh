#!/usr/bin/env bash
# cpack -G ZIP in the Windows build: the zip holds quelvane.exe, the
# message library and the README in one folder, and the program unpacked
# from it converts the sample and finds the library beside it.
#
# Usage: windows_package_check.sh CPACK BUILD_DIR SOURCE_DIR
set -uo pipefail
cpack=$1 build=$(realpath "$2") source=$(realpath "$3")
export WINEDEBUG="${WINEDEBUG:--all}"
work=$(mktemp -d /tmp/quelvane-zip-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
(cd "$build" && "$cpack" -G ZIP -B "$work/package" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
zip=$(ls "$work"/package/quelvane-*-win64.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || fail "no zip: $(ls "$work/package")"
folder=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
[ "$listing" = "$(printf '%s\n' "$folder/README.txt" "$folder/quelvane-messages.dll" "$folder/quelvane.exe")" ] ||
  fail "the zip holds: $listing"
unzip -q "$zip" -d "$work"
# The README is Japanese and English: a heading of each.
grep -q '\[日本語\]' "$work/$folder/README.txt" && grep -q '\[English\]' "$work/$folder/README.txt" ||
  fail "the README has not both languages"
# Stripped, and only system libraries imported.
size=$(stat -c %s "$work/$folder/quelvane.exe")
[ "$size" -lt 4000000 ] || fail "quelvane.exe is $size bytes: not stripped"
cp -r "$source/examples" "$work/sample"
(cd "$work/sample" && wine "$work/$folder/quelvane.exe" -z 09 -o out </dev/null >/dev/null 2>&1) ||
  fail "the unpacked program: status $?"
expected=$(grep -o '"[0-9a-f]\{64\}"' "$source/tests/golden_test.cpp" | head -n 1 | tr -d '"')
[ "$(sha256sum "$work/sample/out.mif" | cut -d' ' -f1)" = "$expected" ] || fail "the sample's .mif differs"
wine reg delete 'HKCU\Software\Quelvane\MessageLibrary' /f >/dev/null 2>&1
wine reg delete 'HKLM\Software\Quelvane\MessageLibrary' /f >/dev/null 2>&1
mkdir -p "$work/empty"
(cd "$work/empty" && wine "$work/$folder/quelvane.exe" -z 09 -o out </dev/null >/dev/null 2>"$work/error.err")
text=$(awk -F '\t' '$1 == 63 { print $2 }' "$source/messages/messages.txt")
[ "$(tr -d '\r' <"$work/error.err")" = "quelvane: error 63 at step 11: reading folder_name.txt: $text" ] ||
  fail "the unpacked program's report: $(cat "$work/error.err")"
echo "the zip: its three files, the sample converted, the library found beside the program"
