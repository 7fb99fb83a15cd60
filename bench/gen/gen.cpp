// Writes a large, made-up but realistic data set for the speed benchmark:
// N map folders of five arc files each and the folder_name.txt that lists
// them, all in code page 932 with CR LF line ends.
//
//   gen OUTPUT_DIR [--folders N] [--seed S]     (defaults: 200 folders, seed 1)
//
// Each folder gets its own random stream, derived from the seed and the
// folder's number, so the first folders of a large set are the same bytes
// as a small set made with the same seed.  The generator uses its own
// random number generator and integer formatting so that the bytes do not
// depend on the standard library's distributions; only the direction of the
// random walks goes through cos and sin.
//
// OUTPUT_DIR/manifest.txt gets the totals, among them the number of point
// pairs that a conversion writes (those of records whose line type passes).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast and fully specified.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int between(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Roughly normal with mean 0 and the given deviation (sum of four
  // uniforms), enough for a wandering heading.
  double wobble(double deviation) {
    double sum = unit() + unit() + unit() + unit() - 2.0;
    return sum * deviation * 1.7320508075688772;
  }
  // Index into a table of weights.
  size_t weighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += w;
    int pick = between(0, total - 1);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (pick < weights[i]) return i;
      pick -= weights[i];
    }
    return weights.size() - 1;
  }

 private:
  uint64_t state_;
};

struct Layer {
  const char* path;     // relative to the folder, "/" separated on disk
  const char* caption;  // code page 932
  int minRecords, maxRecords;
  int minPoints, maxPoints;
  bool closed;  // building outlines are closed rings
  std::vector<const char*> classes;
};

// About 25,000 point pairs per folder.
const std::vector<Layer> kLayers = {
    {"GYOUSEI/GYOUSEI.ARC",
     "\x8D\x73\x90\xAD\x8A\x45",
     100,
     160,
     8,
     60,
     false,
     {"L1101", "L1102", "L1103", "L1104"}},
    {"ROAD/ROADNTWK.ARC",
     "\x93\xB9\x98\x48",
     900,
     1100,
     2,
     24,
     false,
     {"L2101", "L2102", "L2103", "L2106", "L2199"}},
    {"MIZU/MIZU.ARC",
     "\x93\xE0\x90\x85\x96\xCA",
     100,
     180,
     4,
     40,
     false,
     {"L5101", "L5102", "L5103"}},
    {"TATEMONO/TATEMONO.ARC",
     "\x8C\xF6\x8B\xA4\x8C\x9A\x95\xA8",
     300,
     400,
     5,
     11,
     true,
     {"L3101", "L3102", "L3103"}},
    {"OTHERS/OTHERS.ARC",
     "\x82\xBB\x82\xCC\x91\xBC",
     250,
     350,
     2,
     14,
     false,
     {"L6101", "L6102", "L7101", "L7103"}},
};

// Line types: 0 to 4 and 7 are converted, 5, 6, 8 and 9 are not (about one
// record in seven).
const std::vector<int> kLineTypes = {1, 2, 0, 3, 4, 7, 5, 6, 8, 9};
const std::vector<int> kLineTypeWeights = {50, 12, 5, 8, 6, 5, 5, 4, 3, 2};

bool converted(int lineType) { return lineType < 5 || lineType == 7; }

constexpr int64_t kSheetWidthCm = 200000;   // range of a pair's first item
constexpr int64_t kSheetHeightCm = 150000;  // range of its second item

const char kArea[] = "\x83\x78\x83\x93\x83\x60\x92\x6E\x8B\xE6";
const char kMaker[] = "\x83\x78\x83\x93\x83\x60\x8D\xEC\x90\xAC";

// A non-negative number of hundredths, with `decimals` (1 or 2) decimals,
// right-aligned in 8 columns as the data set's items are.
void appendItem(std::string& out, int64_t hundredths, int decimals) {
  char digits[24];
  int length;
  if (decimals == 1) {
    int64_t tenths = (hundredths + 5) / 10;
    length = std::snprintf(digits, sizeof digits, "%lld.%lld",
                           static_cast<long long>(tenths / 10),
                           static_cast<long long>(tenths % 10));
  } else {
    length = std::snprintf(digits, sizeof digits, "%lld.%02lld",
                           static_cast<long long>(hundredths / 100),
                           static_cast<long long>(hundredths % 100));
  }
  if (length < 8) out.append(8 - length, ' ');
  out.append(digits, length);
}

struct Point {
  int64_t first, second;  // hundredths of a metre within the sheet
};

// A random-walk polyline inside the sheet, reflected at its edges.
std::vector<Point> walk(Random& random, int count, bool closed) {
  double stepLo = closed ? 300.0 : 400.0, stepHi = closed ? 1200.0 : 4000.0;
  double a = random.uniform(0, kSheetWidthCm);
  double b = random.uniform(0, kSheetHeightCm);
  double heading = random.uniform(0, 2 * M_PI);
  std::vector<Point> points;
  int free = closed ? count - 1 : count;
  while (static_cast<int>(points.size()) < free) {
    points.push_back({std::llround(a), std::llround(b)});
    heading += random.wobble(0.35);
    double step = random.uniform(stepLo, stepHi);
    a += step * std::cos(heading);
    b += step * std::sin(heading);
    if (a < 0 || a > kSheetWidthCm) {
      heading = M_PI - heading;
      a = a < 0 ? 0 : kSheetWidthCm;
    }
    if (b < 0 || b > kSheetHeightCm) {
      heading = -heading;
      b = b < 0 ? 0 : kSheetHeightCm;
    }
  }
  if (closed) points.push_back(points.front());
  return points;
}

// The point items of one record in one of the layouts of real files: one
// pair a line (most), two pairs a line, or the items separated by blanks
// only.
void appendPoints(std::string& out, Random& random,
                  const std::vector<Point>& points) {
  int decimals = random.between(0, 2) == 0 ? 1 : 2;
  size_t layout = random.weighted({6, 2, 2});
  for (size_t i = 0; i < points.size(); ++i) {
    appendItem(out, points[i].first, decimals);
    if (layout != 2) out += ',';
    appendItem(out, points[i].second, decimals);
    bool lineEnds = layout != 1 || i % 2 == 1 || i + 1 == points.size();
    if (lineEnds)
      out += "\r\n";
    else
      out += ',';
  }
}

// Sheet origins as plane rectangular coordinates in metres, in the number
// forms that real headers use.
std::string originText(int64_t metres, int64_t thousandths, int form) {
  char text[48];
  long long m = static_cast<long long>(metres);
  switch (form) {
    case 0:
      std::snprintf(text, sizeof text, "%lld", m);
      break;
    case 1:
      std::snprintf(text, sizeof text, "%lld.0", m);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%lld.00", m);
      break;
    default: {
      // A fractional origin such as -38250.125 or -9376.43.
      long long t = static_cast<long long>(thousandths);
      if (t % 10 == 0)
        std::snprintf(text, sizeof text, "%lld.%02lld", m, t / 10);
      else
        std::snprintf(text, sizeof text, "%lld.%03lld", m, t);
    }
  }
  return text;
}

struct Totals {
  long long records = 0, writtenRecords = 0;
  long long points = 0, writtenPoints = 0;
  long long bytes = 0;
};

void writeFile(const std::filesystem::path& path, const std::string& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!file) {
    std::fprintf(stderr, "gen: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void makeFolder(const std::filesystem::path& folder, const std::string& sheet,
                Random& random, Totals& totals) {
  // Sheets of 2 km by 1.5 km, tens to hundreds of kilometres from the
  // zone's origin; mostly south and west of it, as in much of a zone.
  int64_t originY = -kSheetWidthCm / 100 * random.between(5, 100);
  int64_t originX = -kSheetHeightCm / 100 * random.between(-20, 100);
  bool fractional = random.between(0, 4) == 0;
  int64_t fractionY = fractional ? random.between(1, 999) : 0;
  int64_t fractionX = fractional ? random.between(1, 99) * 10 : 0;
  bool endMark = random.between(0, 15) == 0;
  for (const Layer& layer : kLayers) {
    std::string body;
    int records = random.between(layer.minRecords, layer.maxRecords);
    long long pairs = 0;
    for (int serial = 1; serial <= records; ++serial) {
      int count = random.between(layer.minPoints, layer.maxPoints);
      int lineType = kLineTypes[random.weighted(kLineTypeWeights)];
      const char* cls =
          layer.classes[random.between(0, int(layer.classes.size()) - 1)];
      body += cls;
      body += ',' + std::to_string(lineType) + ',' + std::to_string(serial) +
              ',' + std::to_string(count) + "\r\n";
      appendPoints(body, random, walk(random, count, layer.closed));
      pairs += count;
      if (converted(lineType)) {
        totals.writtenRecords += 1;
        totals.writtenPoints += count;
      }
    }
    int form = fractional ? 3 : random.between(0, 2);
    std::string header =
        sheet + ',' + kArea + ',' + layer.caption + ",2500,20030331,09," +
        std::to_string(records) + ',' + std::to_string(pairs) + ',' +
        originText(originY, fractionY, form) + ',' +
        originText(originX, fractionX, form) + ',' + kMaker + "\r\n";
    std::string data = header + body;
    if (endMark) data += '\x1A';
    writeFile(folder / layer.path, data);
    totals.records += records;
    totals.points += pairs;
    totals.bytes += static_cast<long long>(data.size());
  }
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: gen OUTPUT_DIR [--folders N] [--seed S]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  std::filesystem::path out = argv[1];
  long folders = 200;
  unsigned long long seed = 1;
  for (int i = 2; i < argc; i += 2) {
    std::string_view option = argv[i];
    if (i + 1 >= argc) usage();
    if (option == "--folders")
      folders = std::strtol(argv[i + 1], nullptr, 10);
    else if (option == "--seed")
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else
      usage();
  }
  if (folders < 1 || folders > 9999) usage();

  Totals totals;
  std::string listing;
  for (long n = 1; n <= folders; ++n) {
    char sheet[16];
    std::snprintf(sheet, sizeof sheet, "09LD%04ld", n);
    Random random(seed * 0x100000001B3ull + static_cast<uint64_t>(n));
    makeFolder(out / "data" / sheet, sheet, random, totals);
    // The list names the folder with a backslash, as the data set's own
    // lists do.
    listing += std::string("data\\") + sheet + "\r\n";
  }
  writeFile(out / "folder_name.txt", listing);
  totals.bytes += static_cast<long long>(listing.size());

  std::ofstream manifest(out / "manifest.txt");
  manifest << "folders=" << folders << "\nseed=" << seed
           << "\nrecords=" << totals.records
           << "\nwritten_records=" << totals.writtenRecords
           << "\npoints=" << totals.points
           << "\nwritten_points=" << totals.writtenPoints
           << "\ninput_bytes=" << totals.bytes << "\n";
  std::printf(
      "%s: %ld folders, %lld records (%lld converted), %lld points (%lld "
      "written), %lld bytes\n",
      out.c_str(), folders, totals.records, totals.writtenRecords,
      totals.points, totals.writtenPoints, totals.bytes);
  return manifest ? 0 : 1;
}
