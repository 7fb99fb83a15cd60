#!/usr/bin/env bash
# The include check on small trees: one that keeps the rules and one for
# each rule broken.  Usage: layering_check.sh CHECK_LAYERING_BINARY
set -uo pipefail
checker=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quelvane-layering-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# tree NAME: a fresh tree in which every folder has its own header.
tree() {
  root="$work/$1"
  for folder in values platform textio layers run console; do
    mkdir -p "$root/src/$folder"
    echo '#pragma once' >"$root/src/$folder/$folder.h"
  done
  mkdir -p "$root/tests"
}
add() {  # add FILE LINE...: writes the lines into the current tree
  local file="$root/$1"
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}
# expect NAME STATUS TEXT: runs the check on tree NAME.
expect() {
  local out status
  out=$("$checker" "$work/$1" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
    echo "FAIL $1: status $status, wanted $2 with \"$3\"; printed:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

tree clean
add src/values/text.h '#pragma once' '#include <string>'
add src/values/text.cpp '#include "values/text.h"'
add src/layers/reader.h '#pragma once' '#include "textio/textio.h"' '#include "values/values.h"'
add src/layers/reader.cpp '#include "layers/reader.h"'
add src/layers/table.cpp '#include "layers/reader.h"'
add src/layers/table_test.cpp '#include "layers/reader.h"' '#include <gtest/gtest.h>'
add src/platform/posix/files.cpp '#include <unistd.h>' '#include "values/values.h"' \
  '#include "platform/posix/loops.h"' '#include "platform/files.h"'
add src/platform/posix/loops.h '#pragma once' '#include <errno.h>'
add src/platform/win32/files.cpp '#include <windows.h>' '#include "platform/files.h"'
add src/platform/files.h '#pragma once' '#include <string>'
add tests/helper.h '#include "console/console.h"' '#include "fake.h"'
add tests/posix_helper.h '#include "platform/posix/posix.h"'
add src/console/console_test.cpp '#include "platform/posix/posix.h"'
# A module of a system folder and the contract of the same name are two
# modules: posix/settings -> posix/posix -> settings is no cycle.
add src/platform/settings.h '#pragma once'
add src/platform/posix/posix.h '#pragma once' '#include "platform/settings.h"'
add src/platform/posix/settings.cpp '#include "platform/settings.h"' \
  '#include "platform/posix/posix.h"'
expect clean 0 ""

# The system headers and the system folders of the platform, one tree per
# break: what is reported and where.
for case in \
  'contract|src/platform/files.cpp|#include <unistd.h>|src/platform/files.cpp:1: <unistd.h> is a system header: only src/platform/posix/ and src/platform/win32/ include them' \
  'common|src/platform/common/ini.cpp|#include <windows.h>|src/platform/common/ini.cpp:1: <windows.h> is a system header' \
  'common_reaches|src/platform/common/ini.cpp|#include "platform/posix/loops.h"|src/platform/common/ini.cpp:1: platform/posix/loops.h is posix/'"'"'s own: only src/platform/posix/ includes it' \
  'across|src/platform/win32/files.cpp|#include "platform/posix/posix.h"|src/platform/win32/files.cpp:1: platform/posix/posix.h is posix/'"'"'s own' \
  'above|src/console/command.cpp|#include "platform/win32/win32.h"|src/console/command.cpp:1: platform/win32/win32.h belongs to one system: code above platform/ names no system' \
  'test_inside|tests/files_test.cpp|#include "platform/posix/loops.h"|tests/files_test.cpp:1: platform/posix/loops.h is posix/'"'"'s own header: include platform/posix/posix.h'; do
  IFS='|' read -r name file line message <<<"$case"
  tree "system_$name"
  add "$file" "$line"
  expect "system_$name" 1 "$message"
done

tree upwards
add src/values/text.cpp '#include "textio/textio.h"'
expect upwards 1 'src/values/text.cpp:1: textio/textio.h runs upwards: values/ lies below textio/'

tree private
add src/run/driver.cpp '#include "layers/reader.h"'
expect private 1 "src/run/driver.cpp:1: layers/reader.h is layers/'s own header: include layers/layers.h"

tree test_private
add tests/end_test.cpp '#include "textio/state.h"'
expect test_private 1 "tests/end_test.cpp:1: textio/state.h is textio/'s own header"

tree cycle
add src/layers/reader.h '#pragma once'
add src/layers/reader.cpp '#include "layers/reader.h"' '#include "layers/table.h"'
add src/layers/table.h '#pragma once'
add src/layers/table.cpp '#include "layers/table.h"' '' '#include "layers/reader.h"'
expect cycle 1 'an include runs back up inside layers/: reader -> table -> reader'

tree own_header
add src/textio/lines.cpp '#include "textio/textio.h"'
expect own_header 1 "src/textio/lines.cpp:1: includes its own folder's header textio/textio.h"

tree system
add src/textio/lines.cpp '#include <string>' '#include <unistd.h>'
expect system 1 'src/textio/lines.cpp:2: <unistd.h> is a system header: only src/platform/posix/ and src/platform/win32/ include them'

tree fuzz_private
add fuzz/arc_fuzz.cpp '#include "layers/layers.h"' '#include "fake_file_system.h"'
add fuzz/layers_reader_fuzz.cpp '#include "layers/reader.h"'
add fuzz/console_keys_check.h '#include "textio/lines.h"'
expect fuzz_private 1 "fuzz/console_keys_check.h:1: textio/lines.h is textio/'s own header"

tree fuzz_named
add fuzz/console_keys_check.h '#include "console/line_editor.h"' '#include "platform/platform.h"'
add fuzz/keys_fuzz.cpp '#include "console_keys_check.h"'
expect fuzz_named 0 ""

tree fuzz_unnamed
add fuzz/keys_check.h '#include "console/line_editor.h"'
expect fuzz_unnamed 1 "fuzz/keys_check.h:1: console/line_editor.h is console/'s own header"

[ "$failures" -eq 0 ] || exit 1
