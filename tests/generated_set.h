// The generated awkward set of the golden test: three map folders (one
// listed twice) of five arc files each, full of the shapes whose bytes are
// easy to get wrong, made by a fixed pseudo-random sequence so that the set
// needs no files of its own beyond its expected output.  The Windows
// end-to-end test converts the same set (tests/make_generated_set.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelvane::testing {

// A small deterministic generator (xorshift).
class Random {
 public:
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int below(int n) {
    return static_cast<int>(next() % static_cast<uint32_t>(n));
  }
  template <typename T>
  const T& pick(const std::vector<T>& choices) {
    return choices[static_cast<size_t>(
        below(static_cast<int>(choices.size())))];
  }

 private:
  uint32_t state_ = 20260101;
};

// Point items: plain offsets with 0 to 3 decimals, and now and then a form
// that only the general readers take (exponents, radix literals, type
// characters, long mantissas, signs, leading points).
inline std::string pointItem(Random& random) {
  static const std::vector<std::string> odd = {"1.5E2",
                                               "-2.5e-1",
                                               "1.25D1",
                                               "&H1F",
                                               "&o17",
                                               "12.5!",
                                               "7#",
                                               "+3.5",
                                               ".75",
                                               "5.",
                                               "-0",
                                               "-0.0",
                                               "0.05",
                                               "0.15",
                                               "12.25",
                                               "12.75",
                                               "0.95",
                                               "-0.04",
                                               "-0.05",
                                               "1E-50",
                                               "123456789012345678901234.5",
                                               "0.000000000000000000000123",
                                               "99999999.94",
                                               "99999999.96",
                                               "-9999999.94",
                                               "-9999999.96"};
  if (random.below(8) == 0) return random.pick(odd);
  std::string text = random.below(5) == 0 ? "-" : "";
  text += std::to_string(random.below(random.below(3) == 0 ? 100 : 100000));
  const int decimals = random.below(4);
  if (decimals > 0) {
    text += '.';
    for (int i = 0; i < decimals; ++i)
      text += static_cast<char>('0' + random.below(10));
  }
  return text;
}

// Between the two items of a pair, and after a pair: the delimiters the
// item reader knows.
inline std::string separator(Random& random, bool endOfPair) {
  static const std::vector<std::string> within = {",  ", ",", " ",
                                                  "  ,", ":", "\r\n"};
  static const std::vector<std::string> after = {"\r\n", "\r\n", "\r\n",
                                                 ",  ",  " ",    "\r"};
  return endOfPair ? random.pick(after) : random.pick(within);
}

inline std::string arcFile(Random& random, int records, bool endMark) {
  static const std::vector<std::string> originY = {
      "-36000.0",  "-36000",  "12345.6", "-12345.599609375",
      "1234567.8", "-100.5",  "0",       "1.5E3",
      "&H10",      "99999999"};
  static const std::vector<std::string> originX = {
      "-12000.0", "200.25", "-8000", "0.05", "-9999999.5", "250000.75"};
  static const std::vector<std::string> codes = {
      "1", "2", "3", "4",   "7",   "0",   "-3", "5",
      "6", "8", "9", "2.5", "4.5", "5.5", "",   "3.9"};
  std::string file = "09LD" + std::to_string(1000 + random.below(9000)) +
                     ",a,b,2500,20030331,09,49,1," + random.pick(originY) +
                     "," + random.pick(originX) + ",x\r\n";
  for (int r = 0; r < records; ++r) {
    switch (random.below(12)) {
      case 0:
        file += "\r\n";  // skipped lines between records
        break;
      case 1:
        file += "l2101,1,9,1\r\n";
        break;
      case 2:
        file += " L2101,1,9,1\r\n";
        break;
      default:
        break;
    }
    const int count =
        random.below(10) == 0 ? random.below(2) - 1 : 1 + random.below(6);
    // Class texts are bytes 1 to 5: one is cut inside a two-byte character
    // (whose trail byte becomes byte 6, never read), one holds a quote.
    static const std::vector<std::string> classes = {
        "L2101", "L1104", "LA\x95\x5c\x8e", "L\"012", "L7101"};
    std::string cls = random.pick(classes);
    cls +=
        cls[4] == '\x8e' ? "\x51" : random.pick<std::string>({"0", " ", ","});
    file += cls + random.pick(codes) + ",S" +
            std::to_string(random.below(100000)) + "," + std::to_string(count) +
            "\r\n";
    for (int p = 0; p < count; ++p)
      file += "  " + pointItem(random) + separator(random, false) +
              (random.below(2) ? "  " : "") + pointItem(random) +
              separator(random, true);
    // An item run ending on a line of its own keeps the records apart.
    if (file.back() != '\n') file += "\r\n";
  }
  if (endMark) file += "\x1a";
  return file;
}

// Writes the set through `write(path, bytes)`, paths relative to the
// folder that holds folder_name.txt and separated by "/".
template <typename Write>
void writeGeneratedSet(Write&& write) {
  static const char* const kLayerFiles[] = {
      "GYOUSEI/GYOUSEI.ARC", "ROAD/ROADNTWK.ARC", "MIZU/MIZU.ARC",
      "TATEMONO/TATEMONO.ARC", "OTHERS/OTHERS.ARC"};
  Random random;
  std::string list;
  for (const std::string name : {"A", "B", "sub/C"}) {
    list += name + "\r\n";
    for (const char* layer : kLayerFiles)
      write(name + "/" + layer,
            arcFile(random, 6 + random.below(20), random.below(3) == 0));
  }
  write("folder_name.txt", list + "A\r\n");  // A twice
}

}  // namespace quelvane::testing
