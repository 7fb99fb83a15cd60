// Writes the generated awkward set of the golden test into a folder, for
// the Windows end-to-end test, which converts it with quelvane.exe.
//
// Usage: make_generated_set FOLDER
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "generated_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_generated_set FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  bool written = true;
  quelvane::testing::writeGeneratedSet(
      [&](const std::string& path, const std::string& bytes) {
        const std::filesystem::path file = folder / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        written = written && static_cast<bool>(out);
      });
  if (!written) {
    std::cerr << folder.string() << ": the set cannot be written\n";
    return 1;
  }
  return 0;
}
