#!/usr/bin/env bash
# Every text that the program gives to translated(), translatedCount() or
# countedText() or marks with textToTranslate() has its Japanese in po/ja.po, and the catalogue holds no
# text that the program no longer has.
#
# Usage: catalogue_check.sh SOURCE_DIR
set -euo pipefail
source=$1
if ! command -v xgettext >/dev/null || ! command -v msgcmp >/dev/null; then
  echo "catalogue_check: skipped, xgettext and msgcmp (gettext) are not installed"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quelvane-catalogue-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$source"
mapfile -t files < <(grep -rlE 'translated(Count)?\(|textToTranslate\(|countedText\(' src --include='*.cpp' |
  grep -v '_test\.cpp$' | sort)
xgettext --language=C++ --keyword=translated --keyword=textToTranslate \
  --keyword=translatedCount:1,2 --keyword=countedText:2,3 \
  --from-code=UTF-8 --no-location -o "$scratch/quelvane.pot" "${files[@]}"
# msgcmp: every text of the program translated in the catalogue; and the
# other way round, no translation left over for a text that is gone.
msgcmp po/ja.po "$scratch/quelvane.pot" ||
  { echo "catalogue_check: po/ja.po lacks text(s) of the program"; exit 1; }
msgcmp --use-untranslated "$scratch/quelvane.pot" po/ja.po ||
  { echo "catalogue_check: po/ja.po holds text(s) the program lacks"; exit 1; }
echo "catalogue_check: ${#files[@]} source files, every text translated"
