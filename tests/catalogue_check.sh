#!/usr/bin/env bash
# Every text that the program gives to translated() or marks with
# textToTranslate() has its Japanese in po/ja.po, and the catalogue holds no
# text that the program no longer has.
#
# Usage: catalogue_check.sh SOURCE_DIR
set -euo pipefail
source=$1
for tool in xgettext msgcmp; do
  if ! command -v "$tool" >/dev/null; then
    echo "catalogue_check: skipped, $tool is not installed (gettext)"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quelvane-catalogue-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$source"
mapfile -t files < <(grep -rlE 'translated\(|textToTranslate\(' src --include='*.cpp' |
  grep -v '_test\.cpp$' | sort)
xgettext --language=C++ --keyword=translated --keyword=textToTranslate \
  --from-code=UTF-8 --no-location -o "$scratch/quelvane.pot" "${files[@]}"
# msgcmp: every text of the program translated in the catalogue; the other
# way round, no translation left over for a text that is gone.
msgcmp po/ja.po "$scratch/quelvane.pot"
left=$(msgcomm --less-than=2 --unique po/ja.po "$scratch/quelvane.pot" 2>/dev/null |
  msgattrib --no-obsolete 2>/dev/null | grep -c '^msgid ' || true)
# The header entry (msgid "") is in both and so not counted.
[ "$left" -eq 0 ] || { echo "catalogue_check: po/ja.po holds $left text(s) the program lacks"; exit 1; }
echo "catalogue_check: ${#files[@]} source files, every text translated"
