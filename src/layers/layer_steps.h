// The steps of one layer on the console: the layer's step base and the
// offset of the step (LayerStep, layers/run_steps.h) give its number,
// which the error report and the break message show.
#pragma once

#include <cstdint>

#include "layers/run_steps.h"
#include "textio/textio.h"

namespace quelvane {

// Begins the steps of one layer on the console.
class LayerSteps {
 public:
  LayerSteps(ConsolePort& console, uint16_t stepBase)
      : console_(console), stepBase_(stepBase) {}
  void begin(LayerStep step) {
    console_.beginStep(
        static_cast<uint16_t>(stepBase_ + static_cast<uint16_t>(step)));
  }
  RunTally& tally() { return console_.tally(); }

 private:
  ConsolePort& console_;
  uint16_t stepBase_;
};

}  // namespace quelvane
