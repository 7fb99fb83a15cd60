// The texts that the program writes on its command line (the usage text,
// usage errors, the words of the standard error line, the summary of -v,
// the listing of --check, the progress line) in the user's
// language: with a Japanese locale (LC_ALL, LC_MESSAGES or LANG beginning
// with "ja", the locale installed) the Japanese of the catalogue, else the
// English text itself.  The console's own screens are not these texts.
//
// The catalogue is gettext's, quelvane.mo, looked for beside the program
// first (../share/locale from the folder of the running executable, so that
// a moved install finds its own) and then under the install prefix's
// locale folder.  The Windows program keeps the English texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quelvane {

// Marks an English text kept in a constant for translated() to take later,
// so that the catalogue's tools (xgettext) find it as they find the texts
// given to translated() itself.
constexpr std::string_view textToTranslate(std::string_view english) {
  return english;
}

// `english`, or its translation, in the user's character set, with each
// "{1}", "{2}", ... replaced by the text of that number in `fills` (given
// in the user's character set).  A text that the catalogue lacks stays
// English.  Control characters of a translation other than line ends and
// tabs are dropped, so that no catalogue sends escape sequences to a
// terminal.
std::string translated(std::string_view english,
                       std::initializer_list<std::string_view> fills = {});

// The same for a text that shows a count: `one` for a count of 1, `many`
// for every other, in English; the catalogue's form for `count` in the
// user's language (ngettext).
std::string translatedCount(std::string_view one, std::string_view many,
                            uint64_t count,
                            std::initializer_list<std::string_view> fills);

}  // namespace quelvane
