#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program
# from there: it converts the sample as the built one does (and the manual
# page formats cleanly); a conversion without folder_name.txt fails with
# error 63, and
# the report shows the installed message library's text for 63, found
# through the installed per-machine setting: named in XDG_CONFIG_DIRS, and
# with no environment at all (env -i), beside the program, as an install
# under a prefix other than the configured one finds it.  Neither the real
# /etc nor the real home is read for the message or written.
#
# Usage: install_check.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1 build=$2 source=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quelvane-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_check: $*" >&2; exit 1; }

[ -x "$prefix/bin/quelvane" ] || fail "no bin/quelvane"
library=$(find "$prefix/lib" -name libquelvane-messages.so -type f)
[ -n "$library" ] || fail "no libquelvane-messages.so under lib/"
setting=$prefix/etc/quelvane/settings.ini
[ -f "$setting" ] || fail "no etc/quelvane/settings.ini"
grep -qx "Folder=$(dirname "$library")" "$setting" ||
  fail "the setting does not name the library's folder: $(cat "$setting")"
page=$prefix/share/man/man1/quelvane.1.gz
[ -f "$page" ] || fail "no share/man/man1/quelvane.1.gz"
japanese=$prefix/share/man/ja/man1/quelvane.1.gz
[ -f "$japanese" ] || fail "no share/man/ja/man1/quelvane.1.gz"
[ -f "$prefix/share/locale/ja/LC_MESSAGES/quelvane.mo" ] ||
  fail "no share/locale/ja/LC_MESSAGES/quelvane.mo"
if command -v groff >/dev/null; then
  warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff: $warnings"
  [ -z "$warnings" ] || fail "the manual page does not format cleanly: $warnings"
  # Japanese text has no blanks to break or stretch lines at, which groff
  # remarks on; any other remark is a fault of the page.
  warnings=$(gzip -dc "$japanese" | groff -k -Kutf8 -man -Tutf8 -ww -z 2>&1 |
    grep -v "can't break line\|cannot adjust line") || true
  [ -z "$warnings" ] || fail "the Japanese manual page does not format cleanly: $warnings"
fi

# The installed program converts the sample as the built one does.
mkdir "$scratch/home"
convert() {
  env -i LANG=C.UTF-8 PATH=/usr/bin:/bin HOME="$scratch/home" \
    XDG_CONFIG_DIRS="$prefix/etc" \
    "$1" -C "$source/examples" -z 09 -o "$scratch/$2" >/dev/null ||
    fail "$1 could not convert the sample"
}
convert "$build/quelvane" built
convert "$prefix/bin/quelvane" installed
cmp -s "$scratch/built.mif" "$scratch/installed.mif" &&
  cmp -s "$scratch/built.mid" "$scratch/installed.mid" ||
  fail "the installed program converts the sample otherwise"
[ -s "$scratch/installed.mif" ] || fail "the installed program wrote no .mif"

# The text for 63 as messages.txt words it.
expected=$(awk -F'\t' '$1 == "63" { print $2 }' "$source/messages/messages.txt")
[ -n "$expected" ] || fail "no text for 63 in messages.txt"

mkdir "$scratch/run"
status=0
output=$(cd "$scratch/run" &&
  printf '09\nout\n\n' | env -i LANG=C.UTF-8 PATH=/usr/bin:/bin \
    HOME="$scratch/home" XDG_CONFIG_DIRS="$prefix/etc" \
    "$prefix/bin/quelvane") || status=$?
[ "$status" = 1 ] || fail "exit status $status, not 1"

report=$(printf '%s\n' "$output" | grep -A2 -F 'Quelvane [11行]:エラー[63]') ||
  fail "no report line in: $output"
[ "$(printf '%s\n' "$report" | sed -n 2p)" = "$expected" ] ||
  fail "the line after the report is not the message text: $report"
[ "$(printf '%s\n' "$report" | sed -n 3p)" = "任意のキーを押してください" ] ||
  fail "no key wait after the message: $report"
case "$expected" in *folder_name.txt*) ;; *) fail "63 does not name folder_name.txt" ;; esac

grep -qx 'CODE=63' "$scratch/home/.config/quelvane/settings.ini" ||
  fail "no error record in the scratch home"

# With no environment at all the setting is found beside the program,
# ../etc/quelvane/settings.ini from its folder: the prefix is not the one the
# program was configured for, and XDG_CONFIG_DIRS is unset.
if [ -e /etc/xdg/quelvane/settings.ini ]; then
  echo "install_check: /etc/xdg/quelvane/settings.ini is there and comes" \
    "first; the lookup beside the program is not checked" >&2
else
  mkdir "$scratch/bare"
  status=0
  output=$(cd "$scratch/bare" &&
    printf '09\nout\n\n' | env -i "$prefix/bin/quelvane") || status=$?
  [ "$status" = 1 ] || fail "env -i: exit status $status, not 1"
  printf '%s\n' "$output" | grep -A1 -F 'Quelvane [11行]:エラー[63]' |
    sed -n 2p | grep -qxF "$expected" ||
    fail "env -i: the message text is not below the report: $output"
fi
echo "install_check: installed into $prefix; the report shows: $expected"
