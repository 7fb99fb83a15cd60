#!/usr/bin/env python3
"""Writes the bundled sample data set under examples/ (or the folder given).

The sample is made up, not surveyed: four map folders of five arc files
each, laid out the way the converter reads them:

  folder_name.txt      code page 932, CR LF, one folder per line
  <folder>/GYOUSEI/GYOUSEI.ARC, ROAD/ROADNTWK.ARC, MIZU/MIZU.ARC,
           TATEMONO/TATEMONO.ARC, OTHERS/OTHERS.ARC

Every arc file is code page 932 text with CR LF line ends: a header line of
comma fields (fields 9 and 10 are the sheet origin in metres: 9 goes with
the first item of each point pair, 10 with the second), then records, each a
line such as "L2101,1,1234,5" (class, line-type code, serial, point count)
followed by that many point pairs as numeric items, offsets in metres within
the sheet.

What the sample is meant to exercise, on purpose:
  - folder names with Japanese characters, two of them holding a character
    whose code page 932 trail byte is 0x5C (a backslash byte inside a
    double-byte character), so a path split at every 0x5C byte goes wrong;
  - a folder line relative with a subfolder ("data\\...");
  - case differences between the list and the disk: one folder stores its
    arc files in lower case (as copies from discs often do), another differs
    from its list line in the case of an ASCII letter of its last folder;
  - sheet origins in several number forms (integers, one decimal, 8 and more
    significant digits, a value that single precision cannot hold exactly);
  - point items one pair a line, two pairs a line, and separated by blanks
    only; offsets with one or two decimals;
  - mostly line types that are converted (0 to 4, 7) and some that are not
    (5, 6, 8, 9), whose points must still be consumed;
  - one folder whose arc files end with an end-of-file byte 0x1A.

On disk, folder names are UTF-8; the list holds them in code page 932.
The output is deterministic: the same bytes on every run.

Usage: make_sample.py [OUTPUT_DIR]   (default: examples/ beside tools/)
"""

import math
import random
import shutil
import sys
from pathlib import Path

SEED = 250025

# (relative arc path as the converter forms it, caption for the header,
#  record count range, point count range, closed rings?, class codes)
LAYERS = [
    ("GYOUSEI/GYOUSEI.ARC", "行政界", (35, 55), (8, 45), False,
     ["L1101", "L1102", "L1103", "L1104"]),
    ("ROAD/ROADNTWK.ARC", "道路", (300, 370), (2, 24), False,
     ["L2101", "L2102", "L2103", "L2106", "L2199"]),
    ("MIZU/MIZU.ARC", "内水面", (35, 60), (4, 36), False,
     ["L5101", "L5102", "L5103"]),
    ("TATEMONO/TATEMONO.ARC", "公共建物", (130, 170), (5, 11), True,
     ["L3101", "L3102", "L3103"]),
    ("OTHERS/OTHERS.ARC", "その他", (85, 120), (2, 14), False,
     ["L6101", "L6102", "L7101", "L7103"]),
]

# One entry per folder:
#   list      the folder line of folder_name.txt (backslash separated)
#   disk      the folder on disk, "/" separated (UTF-8 names)
#   lower     store the five layer folders and files in lower case
#   sheet     sheet code written into the headers
#   area      area name written into the headers
#   origins   per layer, the texts of header fields 9 and 10
#   eof_mark  end every arc file with the byte 0x1A
FOLDERS = [
    {
        "list": "千代田区_01",
        "disk": "千代田区_01",
        "lower": False,
        "sheet": "09LD1201",
        "area": "千代田区",
        "origins": [("-36000.0", "-12000.0"), ("-36000", "-12000"),
                    ("-36000.00", "-12000.00"), ("-36000.0", "-12000"),
                    ("-36000", "-12000.0")],
        "eof_mark": False,
    },
    {
        # 表 is 0x95 0x5C in code page 932.
        "list": "data\\表参道\\09LD2345",
        "disk": "data/表参道/09LD2345",
        "lower": False,
        "sheet": "09LD2345",
        "area": "表参道",
        "origins": [("-37500", "-10000")] * 3 +
                   [("-37500.0", "-10000.0"), ("-37500", "-10000")],
        "eof_mark": False,
    },
    {
        # ソ is 0x83 0x5C in code page 932.
        "list": "ソフト地区_03",
        "disk": "ソフト地区_03",
        "lower": True,
        "sheet": "09LD3402",
        "area": "ソフト地区",
        # 8 and 9 significant digits.
        "origins": [("-34500.000", "-8000.0000")] * 5,
        "eof_mark": True,
    },
    {
        # The list says 09ld1234, the disk holds 09LD1234.
        "list": "東京都港区\\09ld1234",
        "disk": "東京都港区/09LD1234",
        "lower": False,
        "sheet": "09LD1234",
        "area": "港区",
        # -38250.125 is exact in binary; -9376.43 is not, and single and
        # double precision give it different values.
        "origins": [("-38250.125", "-9376.43")] * 4 +
                   [("-38250.1250", "-9376.4300")],
        "eof_mark": False,
    },
]

SHEET_WIDTH = 2000.0   # range of the first item of a pair, metres
SHEET_HEIGHT = 1500.0  # range of the second item, metres

# Line-type codes and their weights: 0 to 4 and 7 are converted, 5, 6, 8
# and 9 are not (about one record in seven).
LINE_TYPES = [(1, 50), (2, 12), (0, 5), (3, 8), (4, 6), (7, 5),
              (5, 5), (6, 4), (8, 3), (9, 2)]

CRLF = b"\r\n"


def cp932(text):
    return text.encode("cp932")


def has_backslash_trail_byte(text):
    """True when a double-byte character of `text` ends in the byte 0x5C."""
    return any(len(b := ch.encode("cp932")) == 2 and b[1] == 0x5C
               for ch in text)


def walk(rng, count, closed, step_range):
    """A random-walk polyline of `count` points inside the sheet."""
    first = rng.uniform(0.0, SHEET_WIDTH)
    second = rng.uniform(0.0, SHEET_HEIGHT)
    heading = rng.uniform(0.0, 2.0 * math.pi)
    points = [(first, second)]
    free = count - 1 if closed else count
    while len(points) < free:
        heading += rng.gauss(0.0, 0.35)
        step = rng.uniform(*step_range)
        a = points[-1][0] + step * math.cos(heading)
        b = points[-1][1] + step * math.sin(heading)
        # Reflect at the sheet edges so the line stays on the sheet.
        if not 0.0 <= a <= SHEET_WIDTH:
            heading = math.pi - heading
            a = min(max(a, 0.0), SHEET_WIDTH)
        if not 0.0 <= b <= SHEET_HEIGHT:
            heading = -heading
            b = min(max(b, 0.0), SHEET_HEIGHT)
        points.append((a, b))
    if closed:
        points.append(points[0])
    return points


def format_points(rng, points):
    """The point items of one record: one of three layouts, 1 or 2 decimals."""
    decimals = rng.choice([1, 2, 2])
    items = [f"{v:8.{decimals}f}" for pair in points for v in pair]
    pairs = [(items[i], items[i + 1]) for i in range(0, len(items), 2)]
    layout = rng.choices(["one", "two", "blank"], weights=[6, 2, 2])[0]
    lines = []
    if layout == "one":
        lines = [f"{a},{b}" for a, b in pairs]
    elif layout == "two":
        for i in range(0, len(pairs), 2):
            lines.append(",".join(v for p in pairs[i:i + 2] for v in p))
    else:
        lines = [f"{a}{b}" for a, b in pairs]  # blanks only between items
    return [cp932(line) for line in lines]


def make_arc(rng, folder, layer_index):
    path, caption, record_range, count_range, closed, classes = \
        LAYERS[layer_index]
    step_range = (3.0, 12.0) if closed else (4.0, 40.0)
    body = []
    records = 0
    pairs = 0
    for serial in range(1, rng.randint(*record_range) + 1):
        count = rng.randint(*count_range)
        points = walk(rng, count, closed, step_range)
        code = rng.choices([c for c, _ in LINE_TYPES],
                           weights=[w for _, w in LINE_TYPES])[0]
        body.append(cp932(f"{rng.choice(classes)},{code},{serial},{count}"))
        body.extend(format_points(rng, points))
        records += 1
        pairs += count
    origin_y, origin_x = folder["origins"][layer_index]
    header = ",".join([
        folder["sheet"], folder["area"], caption, "2500", "20030331", "09",
        str(records), str(pairs), origin_y, origin_x, "サンプル作成"])
    data = CRLF.join([cp932(header)] + body) + CRLF
    if folder["eof_mark"]:
        data += b"\x1a"
    return path, data, records


def main(argv):
    root = Path(__file__).resolve().parent.parent
    out = Path(argv[1]) if len(argv) > 1 else root / "examples"
    assert any(has_backslash_trail_byte(f["list"]) for f in FOLDERS)
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    rng = random.Random(SEED)
    total_records = 0
    for folder in FOLDERS:
        for layer_index in range(len(LAYERS)):
            relative, data, records = make_arc(rng, folder, layer_index)
            if folder["lower"]:
                relative = relative.lower()
            target = out / folder["disk"] / relative
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(data)
            total_records += records
    listing = b"".join(cp932(f["list"]) + CRLF for f in FOLDERS)
    (out / "folder_name.txt").write_bytes(listing)
    size = sum(p.stat().st_size for p in out.rglob("*") if p.is_file())
    print(f"{out}: {len(FOLDERS)} folders, {total_records} records, "
          f"{size} bytes")


if __name__ == "__main__":
    main(sys.argv)
