#include "platform/translation.h"

#include <libintl.h>
#include <limits.h>
#include <locale.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/common/text_fills.h"

#ifndef QUELVANE_LOCALEDIR
#error "the build gives the install prefix's locale folder"
#endif

namespace quelvane {

namespace {

constexpr char kDomain[] = "quelvane";

// The folder of the running executable, from /proc/self/exe; none when the
// link cannot be read.
std::optional<std::string> executableFolder() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size())
    return std::nullopt;
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(0, slash == 0 ? 1 : slash);
}

// What the lookups share: the folders in which a catalogue is looked for,
// in order, and the user's character set.  The user's message locale is
// taken for the lookup alone and given back after it, so that nothing else
// of the process, such as the system's error texts, changes language.
// (A locale object of its own, newlocale(), would keep the process's
// locale as it is too, but glibc's keeps a copy of LOCPATH that it never
// frees.)
struct Catalogue {
  std::vector<std::string> folders;
  Charset charset;

  Catalogue() : charset(userCharset()) {
    if (std::optional<std::string> folder = executableFolder())
      folders.push_back(*folder + "/../share/locale");
    folders.push_back(QUELVANE_LOCALEDIR);
    // The catalogue is UTF-8; the lookup is to give UTF-8 whatever the
    // user's set, which the conversion below then takes care of.
    bind_textdomain_codeset(kDomain, "UTF-8");
  }

  // The UTF-8 translation of `english` (with `plural`, the form for
  // `count`) from the first folder whose catalogue has it; none when the
  // user's message locale is not installed.
  std::optional<std::string> lookUp(const std::string& english,
                                    const std::string* plural = nullptr,
                                    uint64_t count = 1) {
    const char* current = setlocale(LC_MESSAGES, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    if (setlocale(LC_MESSAGES, "") == nullptr) return std::nullopt;
    std::optional<std::string> found;
    // ngettext takes an unsigned long: a larger count takes the form of
    // many, as every count past 1 does.
    const unsigned long n = count > ULONG_MAX ? ULONG_MAX : count;
    for (const std::string& folder : folders) {
      bindtextdomain(kDomain, folder.c_str());
      const char* text = plural != nullptr ? dngettext(kDomain, english.c_str(),
                                                       plural->c_str(), n)
                                           : dgettext(kDomain, english.c_str());
      // gettext gives back its argument itself when it has nothing.
      if (text != english.c_str() &&
          (plural == nullptr || text != plural->c_str())) {
        found = text;
        break;
      }
    }
    setlocale(LC_MESSAGES, previous.c_str());
    return found;
  }
};

Catalogue& catalogue() {
  static Catalogue instance;
  return instance;
}

std::string withoutControls(std::string_view text) {
  std::string kept;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F)
      kept += c;
    else if (c == '\n' || c == '\t')
      kept += c;
  }
  return kept;
}

}  // namespace

std::string translated(std::string_view english,
                       std::initializer_list<std::string_view> fills) {
  Catalogue& shared = catalogue();
  const std::string key(english);
  std::optional<std::string> translation = shared.lookUp(key);
  if (!translation) return withFills(english, fills);
  return withFills(
      utf8ToUserCharset(withoutControls(*translation), shared.charset), fills);
}

std::string translatedCount(std::string_view one, std::string_view many,
                            uint64_t count,
                            std::initializer_list<std::string_view> fills) {
  Catalogue& shared = catalogue();
  const std::string key(one);
  const std::string plural(many);
  std::optional<std::string> translation = shared.lookUp(key, &plural, count);
  if (!translation) return withFills(count == 1 ? one : many, fills);
  return withFills(
      utf8ToUserCharset(withoutControls(*translation), shared.charset), fills);
}

}  // namespace quelvane
