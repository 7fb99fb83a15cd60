#!/usr/bin/env bash
# Builds quelvane and converts the bundled sample (examples/) in the folder
# build/sample, answering the prompts with zone 09 and the name "sample".
# Each call replaces that folder with a clean copy of examples/, so it can be
# run again and again and leaves nothing behind elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target quelvane >/dev/null
scratch=$PWD/build/sample
rm -rf "$scratch"
mkdir "$scratch"
cp -R examples/. "$scratch/"
binary="$PWD/build/quelvane"
cd "$scratch"
status=0
printf '09\nsample\n\n' | "$binary" || status=$?
echo
echo "exit status: $status"
echo "output in: $scratch"
ls -l "$scratch"/sample.mif "$scratch"/sample.mid 2>/dev/null || true
exit "$status"
