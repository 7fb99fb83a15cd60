#!/usr/bin/env bash
# Converts the bundled sample (examples/) and checks that GDAL reads the
# result as we wrote it: every object, every attribute, every vertex.
#
#   bash tests/gdal_check.sh QUELVANE_BINARY SOURCE_DIR
#
# Exit status: 0 passed, 1 failed, 2 bad arguments, 77 skipped (ogrinfo or
# iconv is not installed; Debian's gdal-bin brings ogrinfo).
#
# What fails the check:
#   - the converter ends with a status other than 0, or leaves no sample.mif
#     or sample.mid;
#   - sample.mif is not laid out as header, then "Pline n", n coordinate
#     lines and a pen line per object; or its object count differs from the
#     .mid row count, or from the number of records in the arc files whose
#     line type is converted (below 5, or 7); or there are no objects at all;
#   - ogrinfo fails or prints an ERROR line, opens the file with another
#     driver, reports another feature count, lacks one of the three fields,
#     or reports a coordinate system other than zone 09's (Tokyo datum,
#     transverse Mercator at 36 N 139.833333 E, scale 0.9999);
#   - any feature differs from its .mif object and .mid row in id, class,
#     line type, number of vertices or any vertex.
# GDAL warnings do not fail the check: they are printed, grouped, for the
# report (the line-type column is written with a blank on each side, which
# GDAL's integer parser remarks on for every row).
set -uo pipefail
export LC_ALL=C  # awk and grep work on bytes

if [ $# -ne 2 ]; then
  echo "usage: $0 QUELVANE_BINARY SOURCE_DIR" >&2
  exit 2
fi
binary=$(realpath -e "$1" 2>/dev/null) || { echo "no binary at $1" >&2; exit 2; }
source_dir=$(realpath -e "$2" 2>/dev/null) || { echo "no folder $2" >&2; exit 2; }
if [ ! -x "$binary" ] || [ ! -f "$source_dir/examples/folder_name.txt" ]; then
  echo "need an executable converter and SOURCE_DIR/examples/folder_name.txt" >&2
  exit 2
fi
for tool in ogrinfo iconv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (apt-get install gdal-bin)"
    exit 77
  fi
done

started=$(date +%s.%N)
work=$(mktemp -d "${TMPDIR:-/tmp}/quelvane-gdal-XXXXXX")
# KEEP=1 leaves the scratch folder for a look after a failure.
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
[ -z "${KEEP:-}" ] || echo "scratch folder: $work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- convert -----------------------------------------------------------
cp -R "$source_dir/examples/." "$work/"
status=0
# Unattended, from another folder: -C takes it to the data.
(cd "$source_dir" && timeout 300 "$binary" -C "$work" -z 09 -o sample \
  </dev/null >"$work/console.txt" 2>"$work/console.err") || status=$?
if [ "$status" -ne 0 ]; then
  fail "converter exit status $status (expected 0)"
  echo "--- console:"; iconv -f UTF-8 -t UTF-8 -c "$work/console.txt"
  echo "--- stderr:"; cat "$work/console.err"
fi
mif=$work/sample.mif
mid=$work/sample.mid
if [ ! -f "$mif" ] || [ ! -f "$mid" ]; then
  fail "sample.mif or sample.mid was not written"
  exit 1
fi
echo "converted: $(wc -c <"$mif") bytes of .mif, $(wc -c <"$mid") bytes of .mid"

# --buffered writes the same bytes.
(timeout 300 "$binary" -C "$work" -z 09 -o buffered --buffered \
  </dev/null >/dev/null 2>&1) || fail "the --buffered run failed"
cmp -s "$mif" "$work/buffered.mif" && cmp -s "$mid" "$work/buffered.mid" ||
  fail "--buffered wrote other bytes than the default run"

# --- what we wrote -----------------------------------------------------
# Both files are code page 932; GDAL hands out UTF-8, so compare in UTF-8.
# The final 0x1A byte that closing writes is no data and is dropped first.
strip_eof() { sed '$ s/\x1a$//' "$1" | iconv -f CP932 -t UTF-8; }
strip_eof "$mif" >"$work/mif.utf8" || fail "sample.mif is not code page 932 text"
strip_eof "$mid" >"$work/mid.utf8" || fail "sample.mid is not code page 932 text"

rows=$(grep -c $'\r$' "$work/mid.utf8")
echo "rows in sample.mid (CR LF lines): $rows"
[ "$rows" -gt 0 ] || fail "sample.mid holds no rows"

# One line per object: "id|class|code|n|x y,x y,...", the coordinates
# normalised with %.3f so that both sides print the same decimal value alike.
# The .mif part is walked strictly: after the header's "Data" line and its
# empty line, "Pline n", then n lines of two 10-byte fields, then the pen line.
awk -v midfile="$work/mid.utf8" '
  function norm(v) { return sprintf("%.3f", v + 0) }
  BEGIN { state = "header" }
  { sub(/\r$/, "") }
  state == "header" { if ($0 == "Data") state = "blank"; next }
  state == "blank" { if ($0 != "") { bad = "no empty line after Data"; exit }
                     state = "object"; next }
  state == "object" {
    if ($1 != "Pline" || NF != 2 || $2 !~ /^[0-9]+$/) {
      bad = "line " NR ": expected a Pline line: " $0; exit }
    left = $2 + 0; geometry = ""; objects++; declared = left
    state = (left > 0) ? "points" : "pen"; next
  }
  state == "points" {
    # Every coordinate of the sample fits the 10-byte field.
    if (length($0) != 20) { bad = "line " NR ": not two 10-byte fields: " $0; exit }
    geometry = geometry (geometry == "" ? "" : ",") \
               norm(substr($0, 1, 10)) " " norm(substr($0, 11, 10))
    if (--left == 0) state = "pen"; next
  }
  state == "pen" {
    if ($0 !~ /^    Pen \(1,2,[0-9]+\) $/) { bad = "line " NR ": expected a pen line: " $0; exit }
    if ((getline row < midfile) <= 0) { bad = "more objects than .mid rows"; exit }
    sub(/\r$/, "", row)
    if (!match(row, /^".*","[^"]*",/)) { bad = ".mid row " objects ": " row; exit }
    head = substr(row, 2, RLENGTH - 3); code = substr(row, RLENGTH + 1)
    split(head, part, /","/)
    printf "%s|%s|%d|%d|%s\n", part[1], part[2], code + 0, declared, geometry
    state = "object"; next
  }
  END {
    if (bad == "" && state != "object") bad = "the last object is incomplete"
    if (bad != "") { print "BAD " bad; exit 1 }
  }' "$work/mif.utf8" >"$work/expected.txt" ||
  fail "sample.mif/.mid layout: $(grep '^BAD' "$work/expected.txt" | cut -c5-)"
objects=$(grep -vc '^BAD' "$work/expected.txt")
echo "objects in sample.mif: $objects"
[ "$objects" -eq "$rows" ] || fail "$objects objects in .mif but $rows rows in .mid"

# The arc files themselves: records whose line type is below 5 or 7 are
# converted. The sample lists each of its folders once, so every arc file
# under examples/ is converted exactly once.
# shellcheck disable=SC2016  # the awk program is meant to be literal
passing=$(find "$source_dir/examples" -type f -iname '*.arc' -print0 |
  xargs -0 cat | awk '
    /^L/ { code = substr($0, 7); sub(/,.*/, "", code); records++
           if (code + 0 < 5 || code + 0 == 7) passing++ }
    END { printf "%d %d\n", passing, records }')
echo "records in the arc files: ${passing#* }, of them converted: ${passing% *}"
[ "${passing% *}" -eq "$rows" ] || fail "${passing% *} records pass the line-type filter, but .mid has $rows rows"

# --- what GDAL reads ---------------------------------------------------
gdal_status=0
(cd "$work" && ogrinfo --config CPL_MAX_ERROR_REPORTS 1000000 -ro -so -al sample.mif >summary.txt 2>summary.err) || gdal_status=$?
(cd "$work" && ogrinfo --config CPL_MAX_ERROR_REPORTS 1000000 -ro -al -q sample.mif >features.txt 2>features.err) || gdal_status=$?
[ "$gdal_status" -eq 0 ] || fail "ogrinfo exit status $gdal_status"
cat "$work/summary.err" "$work/features.err" >"$work/gdal.err"
echo "--- ogrinfo --version: $(ogrinfo --version)"
echo "--- ogrinfo stderr: $(wc -l <"$work/gdal.err") lines; the first 10:"
head -n 10 "$work/gdal.err"
echo "--- the same lines grouped, with the quoted values masked:"
sed "s/'[^']*'/'...'/g" "$work/gdal.err" | sort | uniq -c | sort -rn
echo "---"
if grep -q '^ERROR' "$work/gdal.err"; then
  fail "ogrinfo reported errors"
fi

grep -q "using driver \`MapInfo File'" "$work/summary.txt" ||
  fail "ogrinfo did not open sample.mif with the MapInfo File driver"
count=$(sed -n 's/^Feature Count: //p' "$work/summary.txt")
echo "GDAL feature count: ${count:-none}"
[ "${count:-x}" = "$rows" ] || fail "GDAL counts ${count:-no} features, .mid has $rows rows"
for field in 'id: String' '図式分類: String' '線種: Integer'; do
  grep -q "^$field " "$work/summary.txt" || fail "GDAL shows no field '$field'"
done
grep -A 60 '^Layer SRS WKT:' "$work/summary.txt" >"$work/srs.txt"
for pattern in 'DATUM\["Tokyo"' 'Transverse[ _]Mercator' \
  'latitude[ _a-z]*origin",36[],]' 'longitude[ _a-z]*",139\.833333[],]' \
  'scale[ _]factor[ _a-z]*",0\.9999[],]'; do
  grep -qi "$pattern" "$work/srs.txt" || fail "GDAL's coordinate system lacks /$pattern/"
done

awk '
  function flush() {
    if (n == 0) return
    printf "%s|%s|%s|%d|%s\n", id, cls, code, points, geometry
  }
  function norm(v) { return sprintf("%.3f", v + 0) }
  /^OGRFeature\(/ { flush(); n++; id = cls = code = "(missing)"
                    geometry = "(no geometry)"; points = 0; next }
  n == 0 { next }
  # The value of "  NAME (TYPE) = VALUE", when the line has that prefix.
  function value(prefix) {
    return index($0, prefix) == 1 ? substr($0, length(prefix) + 1) : ""
  }
  (v = value("  id (String) = ")) != "" { id = v; next }
  (v = value("  図式分類 (String) = ")) != "" { cls = v; next }
  (v = value("  線種 (Integer) = ")) != "" { code = v; next }
  /^  LINESTRING \(/ {
    body = substr($0, 15); sub(/\)$/, "", body)
    points = split(body, vertex, ",")
    geometry = ""
    for (i = 1; i <= points; i++) {
      split(vertex[i], xy, " ")
      geometry = geometry (i > 1 ? "," : "") norm(xy[1]) " " norm(xy[2])
    }
    next
  }
  /^  [A-Z]+ / && !/^  Style = / { geometry = "(other geometry) " substr($0, 3, 40) }
  END { flush() }' "$work/features.txt" >"$work/actual.txt"
read_count=$(wc -l <"$work/actual.txt")
echo "features that GDAL delivered: $read_count"
if ! cmp -s "$work/expected.txt" "$work/actual.txt"; then
  fail "GDAL's features differ from what was written; first differences (expected < > GDAL):"
  diff "$work/expected.txt" "$work/actual.txt" | head -n 12 | cut -c1-300
else
  echo "all $read_count features match their .mif objects and .mid rows"
  echo "first: $(head -n 1 "$work/actual.txt" | cut -c1-120)..."
  echo "last:  $(tail -n 1 "$work/actual.txt" | cut -c1-120)..."
fi

# --- the coordinate system as users give it ------------------------------
# Zone IX of the Tokyo datum is EPSG:30169: assigned by the README's
# recipe, which gives no warning and keeps every id whole, then reprojected
# to longitude and latitude, every vertex lies in Japan.
if command -v ogr2ogr >/dev/null 2>&1; then
  (cd "$work" &&
    ogr2ogr --config OGR_SETFIELD_NUMERIC_WARNING NO -unsetFieldWidth \
      -f GPKG -a_srs EPSG:30169 assigned.gpkg sample.mif 2>assign.err &&
    ogr2ogr -f CSV -t_srs EPSG:4326 -lco GEOMETRY=AS_WKT lonlat.csv \
      assigned.gpkg 2>reproject.err) || fail "ogr2ogr could not assign or reproject"
  # shellcheck disable=SC2016  # the awk program is meant to be literal
  outside=$(awk -F'"' 'NR > 1 {
      body = $2; gsub(/[A-Z]+ *\(|\)/, "", body)
      n = split(body, vertex, ",")
      for (i = 1; i <= n; i++) {
        split(vertex[i], xy, " ")
        vertices++
        if (xy[1] < 122 || xy[1] > 154 || xy[2] < 20 || xy[2] > 46) out++
      }
    }
    END { printf "%d %d\n", out, vertices }' "$work/lonlat.csv")
  [ ! -s "$work/assign.err" ] ||
    fail "the README's recipe is not quiet: $(sort "$work/assign.err" | uniq -c | head -n 5)"
  cut -d'|' -f1 "$work/expected.txt" | sort >"$work/ids.expected"
  (cd "$work" && ogrinfo -ro -al -q assigned.gpkg) |
    sed -n 's/^  id (String) = //p' | sort >"$work/ids.assigned"
  cmp -s "$work/ids.expected" "$work/ids.assigned" ||
    fail "the recipe's GeoPackage holds other ids than the .mid: $(diff "$work/ids.expected" "$work/ids.assigned" | head -n 4)"
  echo "the recipe: no warning, $(wc -l <"$work/ids.assigned") ids kept whole" \
    "(the longest $(awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }' "$work/ids.assigned") bytes)"
  echo "vertices reprojected to EPSG:4326: ${outside#* }, outside Japan: ${outside% *}"
  [ "${outside#* }" -gt 0 ] || fail "no vertex came out of the reprojection"
  [ "${outside% *}" -eq 0 ] || fail "${outside% *} vertices lie outside Japan"
fi

elapsed=$(echo "$(date +%s.%N) $started" | awk '{printf "%.2f", $1 - $2}')
if [ "$failures" -gt 0 ]; then
  echo "gdal_check: $failures check(s) failed (${elapsed} s)"
  exit 1
fi
echo "gdal_check: passed (${elapsed} s)"
