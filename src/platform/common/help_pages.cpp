// Where the help page of an error number is looked for: the same on every
// system.
#include <exception>

#include "platform/help.h"

namespace quelvane {

namespace {

constexpr unsigned kFirstConsoleNumber = 1000;
constexpr unsigned kLastConsoleNumber = 2008;
constexpr unsigned kConsoleTopicOffset = 99000;

// The folder and the page as one path, with one separator between them.
std::string inFolder(std::string folder, std::string_view page) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
    folder += folder.find('\\') != std::string::npos ? '\\' : '/';
  folder += page;
  return folder;
}

}  // namespace

unsigned helpTopicOf(unsigned number) {
  return number >= kFirstConsoleNumber && number <= kLastConsoleNumber
             ? number + kConsoleTopicOffset
             : number;
}

std::string helpPageName(unsigned number) {
  std::string page = "e";
  page += std::to_string(helpTopicOf(number));
  page += ".html";
  return page;
}

std::vector<std::string> helpPagesOf(Settings& settings, unsigned number) {
  std::vector<std::string> pages;
  if (number == 0) return pages;
  try {
    const std::string page = helpPageName(number);
    for (const auto& folder :
         {settings.machineText(kHelpSection, kHelpFolderName),
          settings.userText(kHelpSection, kHelpFolderName)})
      if (folder && !folder->empty()) pages.push_back(inFolder(*folder, page));
  } catch (const std::exception&) {
    // Help is never needed: none is offered.
  }
  return pages;
}

}  // namespace quelvane
