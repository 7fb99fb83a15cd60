// The steps of one layer on the console: the layer's step base and the
// offset of the step (LayerStep, layers/run_steps.h) give its number,
// which the error report and the break message show.
#pragma once

#include <cstdint>
#include <span>

#include "layers/run_steps.h"
#include "textio/textio.h"

namespace quelvane {

// How a step begins: with its check, or, inside a run of steps whose
// checks were taken at once (LayerSteps::takeChecks), by recording its
// number alone.
enum class StepCheck { kEach, kTaken };

// Begins the steps of one layer on the console.
class LayerSteps {
 public:
  LayerSteps(ConsolePort& console, uint16_t stepBase)
      : console_(console), stepBase_(stepBase) {}
  // Inline wherever a step begins: the check is a few instructions, and a
  // call would cost as many again.
  template <StepCheck kCheck = StepCheck::kEach>
  [[gnu::always_inline]] void begin(LayerStep step) {
    const auto number =
        static_cast<uint16_t>(stepBase_ + static_cast<uint16_t>(step));
    if constexpr (kCheck == StepCheck::kEach)
      console_.beginStep(number);
    else
      console_.recordStep(number);
  }
  // ConsolePort::takeChecks.
  bool takeChecks(int checks) { return console_.takeChecks(checks); }
  // Begins the steps of `run` in order, with nothing done between them:
  // their checks taken at once when none of them is due, else one at a
  // time.
  [[gnu::always_inline]] void beginRun(std::span<const LayerStep> run) {
    if (takeChecks(static_cast<int>(run.size()))) [[likely]]
      for (LayerStep step : run) begin<StepCheck::kTaken>(step);
    else
      for (LayerStep step : run) begin(step);
  }
  RunTally& tally() { return console_.tally(); }

 private:
  ConsolePort& console_;
  uint16_t stepBase_;
};

}  // namespace quelvane
