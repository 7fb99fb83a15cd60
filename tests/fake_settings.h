// Settings for tests: values by section and name, per machine and per
// user, and every error record written, as it was given.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quelvane::testing {

class FakeSettings : public Settings {
 public:
  using Key = std::pair<std::string, std::string>;  // section, name
  std::map<Key, std::string> machine;
  std::map<Key, std::string> user;
  std::vector<std::vector<RecordValue>> records;
  int reads = 0;

  std::optional<std::string> machineText(std::string_view section,
                                         std::string_view name) override {
    return find(machine, section, name);
  }
  std::optional<std::string> userText(std::string_view section,
                                      std::string_view name) override {
    return find(user, section, name);
  }
  void writeErrorRecord(const std::vector<RecordValue>& values) override {
    records.push_back(values);
  }

 private:
  std::optional<std::string> find(const std::map<Key, std::string>& values,
                                  std::string_view section,
                                  std::string_view name) {
    ++reads;
    auto it = values.find({std::string(section), std::string(name)});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace quelvane::testing
