#!/usr/bin/env bash
# quelvane.exe under Wine, driven from Linux: the bundled sample and the
# generated awkward set converted to the golden bytes, scripted and
# unattended; the error record in the registry, read back with reg; the
# message library's text when the registry names its folder and when it
# lies beside the program; the command line's refusals.
#
# Usage: windows_end_to_end.sh QUELVANE_EXE MESSAGE_DLL MAKE_GENERATED_SET SOURCE_DIR
# Wine's prefix and server are tools/test.sh --windows's (WINEPREFIX).
set -uo pipefail
exe=$(realpath "$1") dll=$(realpath "$2") make_set=$(realpath "$3") source=$(realpath "$4")
export WINEDEBUG="${WINEDEBUG:--all}"
work=$(mktemp -d /tmp/quelvane-windows-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The Windows name of a Linux path: Wine's drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
record_key='HKCU\Software\Quelvane\ErrorRecord'
library_key='Software\Quelvane\MessageLibrary'
# A value of the error record as reg shows it ("0x3f", "Quelvane").
record_value() {
  wine reg query "$record_key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { print $3 }'
}
# A text value as the registry holds it, in UTF-8: reg export writes UTF-16.
record_text() {
  local file="$work/record.reg"
  rm -f "$file"
  wine reg export "$record_key" "$(windows_path "$file")" /y >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$file" | tr -d '\r' |
    sed -n "s/^\"$1\"=\"\\(.*\\)\"\$/\\1/p"
}
# The text of an error number in messages/messages.txt.
message_text() { awk -F '\t' -v n="$1" '$1 == n { print $2 }' "$source/messages/messages.txt"; }
sha() { sha256sum "$1" | cut -d' ' -f1; }

# The hashes of the converted sample that the Linux golden test holds.
mapfile -t sample_hashes < <(grep -o '"[0-9a-f]\{64\}"' "$source/tests/golden_test.cpp" | tr -d '"')
if [ "${#sample_hashes[@]}" -ne 2 ]; then
  echo "FAIL: the sample's two hashes are not in tests/golden_test.cpp"
  exit 1
fi

# --- The sample, scripted and unattended --------------------------------
cp -r "$source/examples" "$work/sample"
(cd "$work/sample" && printf '09\nscripted\n\n' | wine "$exe" >"$work/sample.console" 2>"$work/sample.err")
status=$?
[ "$status" -eq 0 ] || fail "scripted sample: status $status: $(cat "$work/sample.err")"
(cd "$work/sample" && wine "$exe" -z 09 -o unattended </dev/null >/dev/null 2>"$work/sample.err")
status=$?
[ "$status" -eq 0 ] || fail "unattended sample: status $status: $(cat "$work/sample.err")"
(cd "$work" && wine "$exe" -C sample -z 09 -o buffered --buffered </dev/null >/dev/null 2>&1) ||
  fail "buffered sample: status $?"
for run in scripted unattended buffered; do
  [ "$(sha "$work/sample/$run.mif")" = "${sample_hashes[0]}" ] || fail "$run sample: the .mif differs"
  [ "$(sha "$work/sample/$run.mid")" = "${sample_hashes[1]}" ] || fail "$run sample: the .mid differs"
done
head -n 2 "$work/sample.console" | tr -d '\r' | diff -q - <(printf '%s\n' \
  'ダウンロードデータ変換専用' '国土地理院数値地図２５００　変換(ラインデータのみ)') >/dev/null ||
  fail "scripted sample: the banner is not shown as UTF-8"

# --- The generated awkward set ------------------------------------------
"$make_set" "$work/set" || fail "the generated set cannot be made"
(cd "$work/set" && printf '09\nset\n\n' | wine "$exe" >"$work/set.console" 2>&1) ||
  fail "scripted set: status $?"
(cd "$work/set" && wine "$exe" -z 09 -o again </dev/null >/dev/null 2>&1) ||
  fail "unattended set: status $?"
for run in set again; do
  cmp -s "$work/set/$run.mif" "$source/tests/golden/generated.mif" || fail "$run: the .mif differs"
  cmp -s "$work/set/$run.mid" "$source/tests/golden/generated.mid" || fail "$run: the .mid differs"
done
# The console shows what the Linux console shows, with the CR LF line ends
# of Windows.
tr -d '\r' <"$work/set.console" | cmp -s - "$source/tests/golden/generated.console" ||
  fail "scripted set: the console differs"

# --- Errors: the record, the standard error line, the message text ------
wine reg delete "$record_key" /f >/dev/null 2>&1
wine reg delete "HKCU\\$library_key" /f >/dev/null 2>&1
wine reg delete "HKLM\\$library_key" /f >/dev/null 2>&1
mkdir -p "$work/empty"
(cd "$work/empty" && printf '09\nout\n\n' | wine "$exe" >/dev/null 2>"$work/error.err")
status=$?
[ "$status" -eq 1 ] || fail "missing folder list: status $status"
[ "$(tr -d '\r' <"$work/error.err")" = "quelvane: error 63 at step 11: reading folder_name.txt" ] ||
  fail "missing folder list, no library: $(cat "$work/error.err")"
declare -A expected=([CODE]=0x3f [LINE]=0xb [FUNC]=0x20 [INFO]=0x8 [APIERR]=0x2 [MODL]=Quelvane)
for name in "${!expected[@]}"; do
  got=$(record_value "$name")
  [ "$got" = "${expected[$name]}" ] || fail "record of 63: $name is '$got', not ${expected[$name]}"
done
[ "$(record_text MODE)" = "独立型" ] || fail "record of 63: MODE is '$(record_text MODE)'"
record_text TIME | grep -qE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$' ||
  fail "record of 63: TIME is '$(record_text TIME)'"

# An output that exists: 64 at step 12, and the system's code 80.
mkdir -p "$work/exists"
printf '' >"$work/exists/folder_name.txt"
printf 'old' >"$work/exists/out.mif"
(cd "$work/exists" && wine "$exe" -z 09 -o out </dev/null >/dev/null 2>&1)
[ "$(record_value CODE)" = 0x40 ] || fail "existing output: CODE $(record_value CODE)"
[ "$(record_value LINE)" = 0xc ] || fail "existing output: LINE $(record_value LINE)"
[ "$(record_value APIERR)" = 0x50 ] || fail "existing output: APIERR $(record_value APIERR)"
[ "$(cat "$work/exists/out.mif")" = old ] || fail "existing output: the file was changed"

# --overwrite replaces both old files; a .mid that is a folder is refused at
# step 70 as without the option, and then the old .mif stays too.
printf 'old' >"$work/exists/out.mid"
(cd "$work/exists" && wine "$exe" -z 09 -o out --overwrite </dev/null >/dev/null 2>&1) ||
  fail "overwrite: status $?"
[ "$(head -c 11 "$work/exists/out.mif")" = "Version 300" ] || fail "overwrite: the .mif was not replaced"
[ "$(cat "$work/exists/out.mid")" = $'\x1a' ] || fail "overwrite: the .mid was not replaced"
printf 'old' >"$work/exists/out.mif"
rm "$work/exists/out.mid" && mkdir "$work/exists/out.mid"
(cd "$work/exists" && wine "$exe" -z 09 -o out --overwrite </dev/null >/dev/null 2>"$work/overwrite.err")
status=$?
[ "$status" -eq 1 ] || fail "overwrite, .mid a folder: status $status"
tr -d '\r' <"$work/overwrite.err" | grep -qF "quelvane: error 64 at step 70: creating out.mid" ||
  fail "overwrite, .mid a folder: $(cat "$work/overwrite.err")"
[ "$(cat "$work/exists/out.mif")" = old ] || fail "overwrite, .mid a folder: the old .mif is gone"

# The library's folder named per user, then per machine: its text follows
# the line.  A per-machine folder without the library passes to the user's.
text63=$(message_text 63)
dll_folder=$(windows_path "$(dirname "$dll")")
for hive in HKCU HKLM; do
  wine reg add "$hive\\$library_key" /v Folder /t REG_SZ /d "$dll_folder" /f >/dev/null 2>&1
  (cd "$work/empty" && wine "$exe" -z 09 -o out </dev/null >/dev/null 2>"$work/error.err")
  [ "$(tr -d '\r' <"$work/error.err")" = "quelvane: error 63 at step 11: reading folder_name.txt: $text63" ] ||
    fail "library named in $hive: $(cat "$work/error.err")"
  wine reg delete "$hive\\$library_key" /f >/dev/null 2>&1
done
wine reg add "HKLM\\$library_key" /v Folder /t REG_SZ /d "$(windows_path "$work/empty")" /f >/dev/null 2>&1
wine reg add "HKCU\\$library_key" /v Folder /t REG_SZ /d "$dll_folder" /f >/dev/null 2>&1
(cd "$work/empty" && wine "$exe" -z 09 -o out </dev/null >/dev/null 2>"$work/error.err")
tr -d '\r' <"$work/error.err" | grep -qF ": $text63" || fail "machine folder without the library: $(cat "$work/error.err")"
wine reg delete "HKLM\\$library_key" /f >/dev/null 2>&1
wine reg delete "HKCU\\$library_key" /f >/dev/null 2>&1

# Unpacked as the zip is: the library beside the program, no setting.
mkdir -p "$work/unpacked"
cp "$exe" "$dll" "$work/unpacked/"
(cd "$work/empty" && wine "$work/unpacked/$(basename "$exe")" -z 09 -o out </dev/null >/dev/null 2>"$work/error.err")
[ "$(tr -d '\r' <"$work/error.err")" = "quelvane: error 63 at step 11: reading folder_name.txt: $text63" ] ||
  fail "library beside the program: $(cat "$work/error.err")"

# The process that a fault starts to write the record: an exception code
# of 32 bits goes into XCODE whole, the address into XADDR.
wine "$exe" --fault-record 74 0x14000f2c1 3221225477 </dev/null >/dev/null 2>&1 ||
  fail "fault record process: status $?"
declare -A fault=([XLINE]=0x4a [XCODE]=0xc0000005 [XADDR]=0x14000f2c1 [XMODL]=Quelvane)
for name in "${!fault[@]}"; do
  got=$(record_value "$name")
  [ "$got" = "${fault[$name]}" ] || fail "fault record: $name is '$got', not ${fault[$name]}"
done
[ "$(record_text XMODE)" = "独立型" ] || fail "fault record: XMODE is '$(record_text XMODE)'"

# --- The command line ----------------------------------------------------
# A Japanese name is taken whole; a name code page 932 cannot hold is a
# usage error; a device's name is a bad file name.
(cd "$work/sample" && wine "$exe" -z 09 -o 出力 </dev/null >/dev/null 2>&1) || fail "Japanese name: status $?"
[ "$(sha "$work/sample/出力.mif")" = "${sample_hashes[0]}" ] || fail "Japanese name: the .mif differs"
(cd "$work/sample" && wine "$exe" -z 09 -o café </dev/null >/dev/null 2>"$work/usage.err")
status=$?
[ "$status" -eq 2 ] || fail "a name code page 932 cannot hold: status $status"
grep -q "code page 932 cannot hold" "$work/usage.err" || fail "a name code page 932 cannot hold: $(cat "$work/usage.err")"
for name in CON 'sub\nul.txt' COM1.out lpt9; do
  (cd "$work/sample" && wine "$exe" -z 09 -o "$name" </dev/null >/dev/null 2>"$work/device.err")
  tr -d '\r' <"$work/device.err" | grep -qF "quelvane: error 55 at step 12: creating $name.mif" ||
    fail "device name $name: $(cat "$work/device.err")"
done
(cd "$work/sample" && wine "$exe" -z 20 -o x </dev/null >/dev/null 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "zone 20: status $status"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "quelvane.exe under Wine: every case as expected"
