// Checks the include rules of the source tree and fails the build on a
// break of them:
//
//   1. The folders of src/ form one line, from the bottom up:
//        values, platform, textio, layers, run, console.
//      A file may include headers of its own folder and of folders below
//      it, never of a folder above.
//   2. Another folder is entered only through its own header: a file
//      outside src/F/ (tests, benchmarks and fuzz targets included)
//      includes "F/F.h", not the folder's other headers, which are its own
//      business.  A file of fuzz/ whose name begins with "F_" fuzzes the
//      insides of folder F and, like F's own test files, may include any
//      header of F.
//   3. Inside a folder, no include runs back up: taking x.h and x.cpp
//      together as the module x, the modules of a folder include each other
//      without a cycle, and none includes the folder's own header F/F.h.
//      Test files are not modules; they may include anything of their
//      folder.
//   4. Only the system folders of the platform, src/platform/posix/ and
//      src/platform/win32/, include operating-system headers: outside them,
//      a product file includes no <....h> header.  The rest of the platform
//      (its contracts and platform/common/) names no system.  The one
//      exception is the compiler's own header of the SSE2 vector operations,
//      <emmintrin.h>, which names no system either (by convention, code
//      that uses it keeps a scalar sequence of its own beside it, for a
//      build without them).
//   5. A system folder's headers are its own: inside src/platform/ only
//      that folder includes them.  Outside src/platform/ only tests,
//      benchmarks and fuzz targets include one, and only the folder's own
//      header ("platform/posix/posix.h"): code above the platform names no
//      system.
//
// Usage: check_layering SOURCE_DIR.  Prints one line per break, as
// "file:line: message", and exits with 1 when there is any.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders in their order from the bottom up.
int levelOf(const std::string& folder) {
  static const std::map<std::string, int> levels = {
      {"values", 0}, {"platform", 1}, {"textio", 2},
      {"layers", 3}, {"run", 4},      {"console", 5}};
  auto it = levels.find(folder);
  return it == levels.end() ? -1 : it->second;
}

struct Include {
  int line;
  std::string target;  // as written between the quotes or angle brackets
  bool angled;
};

// The include of a line "#include <x>" or "#include "x"", blanks allowed
// around the "#"; none for any other line.
std::optional<Include> includeOf(const std::string& text, int line) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos || text[i] != '#') return std::nullopt;
  i = text.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || text.compare(i, 7, "include") != 0)
    return std::nullopt;
  i = text.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (text[i] != '<' && text[i] != '"'))
    return std::nullopt;
  const char close = text[i] == '<' ? '>' : '"';
  const size_t end = text.find(close, i + 1);
  if (end == std::string::npos) return std::nullopt;
  return Include{line, text.substr(i + 1, end - i - 1), close == '>'};
}

std::vector<Include> includesOf(const fs::path& file) {
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line)
    if (std::optional<Include> include = includeOf(text, line))
      found.push_back(*include);
  return found;
}

// The folders of src/platform/ that hold the calls of one system.
bool isSystemFolder(const std::string& folder) {
  return folder == "posix" || folder == "win32";
}

// The module of an included header "sub/x.h" of a folder: "sub/x".
std::string moduleOf(const std::string& name) {
  const fs::path path(name);
  return (path.parent_path() / path.stem()).generic_string();
}

bool isTestFile(const fs::path& file) {
  const std::string stem = file.stem().string();
  return stem.size() > 5 && stem.compare(stem.size() - 5, 5, "_test") == 0;
}

class Checker {
 public:
  explicit Checker(fs::path root) : root_(std::move(root)) {}

  int run() {
    for (const char* top : {"src", "tests", "bench", "fuzz"}) {
      if (!fs::exists(root_ / top)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root_ / top)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file()) continue;
        if (file.extension() != ".h" && file.extension() != ".cpp") continue;
        checkFile(file);
      }
    }
    checkCycles();
    for (const std::string& message : breaks_) std::cerr << message << "\n";
    return breaks_.empty() ? 0 : 1;
  }

 private:
  // The folder of src/ that holds `file`, if any.
  std::optional<std::string> folderOf(const fs::path& file) const {
    const fs::path relative = fs::relative(file, root_ / "src");
    auto first = relative.begin();
    if (first == relative.end() || *first == "..") return std::nullopt;
    if (std::next(first) == relative.end()) return std::nullopt;
    if (levelOf(first->string()) < 0) return std::nullopt;
    return first->string();
  }

  // The subfolder of src/F/ that holds `file` ("posix" for
  // src/platform/posix/x.cpp); empty for a file of F itself.
  std::string subfolderOf(const fs::path& file) const {
    const fs::path relative = fs::relative(file, root_ / "src");
    auto part = relative.begin();
    if (part == relative.end() || ++part == relative.end()) return {};
    const std::string sub = part->string();
    return ++part == relative.end() ? std::string() : sub;
  }

  // The system folder that an include of `target`/`name` reaches into
  // ("posix" for "platform/posix/io_loops.h"); empty for any other.
  static std::string systemFolderOf(const std::string& target,
                                    const std::string& name) {
    if (target != "platform") return {};
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return {};
    const std::string sub = name.substr(0, slash);
    return isSystemFolder(sub) ? sub : std::string();
  }

  // Rule 5 for an include of the system folder `system`.  True for an
  // include inside that folder, which the other rules then check as any
  // include of the folder's modules; any other include is settled here.
  bool checkSystemInclude(const fs::path& file, const Include& include,
                          const std::optional<std::string>& folder,
                          const std::string& subfolder, bool test,
                          const std::string& name, const std::string& system) {
    if (folder && *folder == "platform") {
      if (subfolder == system) return true;
      report(file, include.line,
             include.target + " is " + system + "/'s own: only src/platform/" +
                 system + "/ includes it");
      return false;
    }
    if (folder && !test) {
      report(file, include.line,
             include.target +
                 " belongs to one system: code above platform/ names no "
                 "system");
      return false;
    }
    if (name != system + "/" + system + ".h")
      report(file, include.line,
             include.target + " is " + system +
                 "/'s own header: include "
                 "platform/" +
                 system + "/" + system + ".h");
    return false;
  }

  // The folder of src/ whose insides a file of fuzz/ is named for: "F" for
  // fuzz/F_anything.
  std::optional<std::string> fuzzedFolderOf(const fs::path& file) const {
    if (fs::relative(file.parent_path(), root_) != "fuzz") return std::nullopt;
    const std::string name = file.filename().string();
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos) return std::nullopt;
    const std::string folder = name.substr(0, underscore);
    if (levelOf(folder) < 0) return std::nullopt;
    return folder;
  }

  void report(const fs::path& file, int line, const std::string& message) {
    breaks_.push_back(fs::relative(file, root_).string() + ":" +
                      std::to_string(line) + ": " + message);
  }

  void checkFile(const fs::path& file) {
    const std::optional<std::string> folder = folderOf(file);
    const std::optional<std::string> fuzzed = fuzzedFolderOf(file);
    const bool test = isTestFile(file);
    const std::string subfolder = folder ? subfolderOf(file) : std::string();
    // A module of a subfolder is named with it: "posix/settings" is not the
    // contract "settings" that it implements.
    const std::string module =
        (subfolder.empty() ? "" : subfolder + "/") + file.stem().string();
    const bool systemFile =
        folder && *folder == "platform" && isSystemFolder(subfolder);
    for (const Include& include : includesOf(file)) {
      if (include.angled) {
        const bool header =
            include.target.size() > 2 &&
            include.target.compare(include.target.size() - 2, 2, ".h") == 0;
        if (folder && !systemFile && !test && header &&
            include.target != "emmintrin.h")
          report(file, include.line,
                 "<" + include.target +
                     "> is a system header: only src/platform/posix/ and "
                     "src/platform/win32/ include them");
        continue;
      }
      const size_t slash = include.target.find('/');
      if (slash == std::string::npos) continue;  // a header of tests/
      const std::string target = include.target.substr(0, slash);
      if (levelOf(target) < 0) continue;
      const std::string name = include.target.substr(slash + 1);
      if (const std::string system = systemFolderOf(target, name);
          !system.empty() && !checkSystemInclude(file, include, folder,
                                                 subfolder, test, name, system))
        continue;
      if (folder && *folder == target) {
        if (name == target + ".h" && !test)
          report(file, include.line,
                 "includes its own folder's header " + include.target +
                     ": the folder's modules include each other directly");
        else if (!test && moduleOf(name) != module)
          edges_[target][module].push_back(
              {file, include.line, moduleOf(name)});
        continue;
      }
      if (folder && levelOf(target) > levelOf(*folder))
        report(file, include.line,
               include.target + " runs upwards: " + *folder + "/ lies below " +
                   target + "/");
      if (name != target + ".h" && fuzzed != target)
        report(file, include.line,
               include.target + " is " + target + "/'s own header: include " +
                   target + "/" + target + ".h");
    }
  }

  struct Edge {
    fs::path file;
    int line;
    std::string to;
  };

  // A cycle among the modules of one folder is reported at one of its
  // includes, with the modules it passes through.
  void checkCycles() {
    // Named references, not a structured binding: the lambda below uses
    // them, and clang 14 (the fuzz build's compiler) cannot capture those.
    for (const auto& folderEdges : edges_) {
      const std::string& folder = folderEdges.first;
      const auto& modules = folderEdges.second;
      std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
      std::vector<std::string> path;
      std::function<void(const std::string&)> visit =
          [&](const std::string& module) {
            state[module] = 1;
            path.push_back(module);
            auto it = modules.find(module);
            if (it != modules.end()) {
              for (const Edge& edge : it->second) {
                if (state[edge.to] == 1) {
                  std::string cycle;
                  auto start = std::find(path.begin(), path.end(), edge.to);
                  for (auto m = start; m != path.end(); ++m)
                    cycle += *m + " -> ";
                  report(edge.file, edge.line,
                         "an include runs back up inside " + folder +
                             "/: " + cycle + edge.to);
                } else if (state[edge.to] == 0) {
                  visit(edge.to);
                }
              }
            }
            path.pop_back();
            state[module] = 2;
          };
      for (const auto& [module, unused] : modules)
        if (state[module] == 0) visit(module);
    }
  }

  fs::path root_;
  std::vector<std::string> breaks_;
  // folder -> module -> the includes of other modules of the folder
  std::map<std::string, std::map<std::string, std::vector<Edge>>> edges_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: check_layering SOURCE_DIR\n";
    return 2;
  }
  return Checker(argv[1]).run();
}
