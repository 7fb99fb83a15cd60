#!/usr/bin/env bash
# Builds the Debian package of the build with cpack into a scratch folder
# and checks it: exactly the installed files under /usr and /etc, the
# setting naming the library's folder as a conffile, the package's
# dependencies exactly the packages of the libraries that its program and
# its message library link, the packaged program converting the sample
# as the built one does, and lintian finding no error in the package.
#
# Usage: package_check.sh CPACK BUILD_DIR SOURCE_DIR
set -euo pipefail
cpack=$1 build=$2 source=$3

for tool in dpkg-deb dpkg-shlibdeps readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "package_check: skipped, $tool is not installed"
    exit 0
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quelvane-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package_check: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
package=$(find "$scratch/out" -maxdepth 1 -name 'quelvane_*.deb')
[ -n "$package" ] || fail "no package in $scratch/out"

# The contents: the files, and nothing but their folders besides.
files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$(printf '%s\n' ./etc/quelvane/settings.ini ./usr/bin/quelvane \
  ./usr/lib/quelvane/libquelvane-messages.so \
  ./usr/share/doc/quelvane/changelog.gz ./usr/share/doc/quelvane/copyright \
  ./usr/share/locale/ja/LC_MESSAGES/quelvane.mo \
  ./usr/share/man/ja/man1/quelvane.1.gz ./usr/share/man/man1/quelvane.1.gz | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files"
[ "$(dpkg-deb -f "$package" Package)" = quelvane ] || fail "not named quelvane"
dpkg-deb -e "$package" "$scratch/control"
[ "$(cat "$scratch/control/conffiles")" = /etc/quelvane/settings.ini ] ||
  fail "the setting is not a conffile"

dpkg-deb -x "$package" "$scratch/root"
grep -qx 'Folder=/usr/lib/quelvane' "$scratch/root/etc/quelvane/settings.ini" ||
  fail "the setting does not name /usr/lib/quelvane"

# The packages that hold the libraries linked by the two ELF files.
linked=()
for elf in "$scratch/root/usr/bin/quelvane" \
  "$scratch/root/usr/lib/quelvane/libquelvane-messages.so"; do
  for library in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # awk reads all it is given: an early exit would break ldconfig's pipe,
    # and pipefail would end the check without a word.
    path=$(ldconfig -p | awk -v l="$library" '$1 == l && !found { print $NF; found = 1 }')
    [ -n "$path" ] || fail "$library is not known to ldconfig"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null ||
      dpkg -S "/usr$path" 2>/dev/null) || fail "no package holds $path"
    linked+=("${owner%%:*}")
  done
done
wanted=$(printf '%s\n' "${linked[@]}" | sort -u)
depends=$(dpkg-deb -f "$package" Depends | tr ',' '\n' |
  sed 's/^ *//; s/ .*//' | sort -u)
[ "$depends" = "$wanted" ] ||
  fail "depends on '$depends', links the libraries of '$wanted'"

# The packaged program converts the sample as the built one does.
convert() {
  env -i LANG=C.UTF-8 PATH=/usr/bin:/bin HOME="$scratch" \
    "$1" -C "$source/examples" -z 09 -o "$scratch/$2" >/dev/null ||
    fail "$1 could not convert the sample"
}
convert "$build/quelvane" built
convert "$scratch/root/usr/bin/quelvane" packaged
cmp -s "$scratch/built.mif" "$scratch/packaged.mif" &&
  cmp -s "$scratch/built.mid" "$scratch/packaged.mid" ||
  fail "the packaged program converts the sample otherwise"

# Debian's own check of the package: no error (warnings are shown).
if command -v lintian >/dev/null; then
  lintian_status=0
  lintian --no-tag-display-limit "$package" >"$scratch/lintian.txt" 2>&1 ||
    lintian_status=$?
  grep -v '^running with root privileges' "$scratch/lintian.txt" || true
  if grep -q '^E: ' "$scratch/lintian.txt"; then
    fail "lintian reports errors"
  fi
  # 1 only says that tags were found; errors are looked for above.
  [ "$lintian_status" -le 1 ] || fail "lintian failed (status $lintian_status)"
  lintian_note="lintian: no error"
else
  lintian_note="lintian not installed: the package was not linted"
fi
echo "package_check: $(basename "$package"), depends on: $(echo $depends); $lintian_note"
