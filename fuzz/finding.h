// What every fuzz target does with what its check finds: a finding is
// printed and the process aborts, so that libFuzzer keeps the input that
// found it.  The checks themselves return the finding as text, so that the
// test suite can replay the kept inputs through them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quelvane::fuzz {

inline void stopOnFinding(const std::string& finding) {
  if (finding.empty()) return;
  std::fprintf(stderr, "finding: %s\n", finding.c_str());
  std::abort();
}

}  // namespace quelvane::fuzz
