/*
 * Checks MemoryGate's admission of sized holds against a budget: holds that fit together are
 * granted at once, one that does not fit blocks until another hold is destroyed, and one larger
 * than the whole budget is still granted when alone.
 */
#include "convert/memory_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace pictavo {
namespace {

TEST(MemoryGate, HoldsThatFitTogetherGoTogether) {
  MemoryGate gate(10);
  MemoryGate::Hold a(gate, 4);
  MemoryGate::Hold b(gate, 6);  // would wait forever if it did not fit
  SUCCEED();
}

TEST(MemoryGate, AHoldThatDoesNotFitWaitsForTheOthersRelease) {
  MemoryGate gate(10);
  std::optional<MemoryGate::Hold> first(std::in_place, gate, 6);
  std::atomic<bool> got{false};
  std::thread second([&] {
    MemoryGate::Hold hold(gate, 6);
    got = true;
  });
  // The sleep only shows the second hold did not arrive within 50 ms; destroying the first then
  // frees room for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load());
  first.reset();
  second.join();
  EXPECT_TRUE(got.load());
}

TEST(MemoryGate, AHoldLargerThanEverythingGoesAlone) {
  MemoryGate gate(10);
  { MemoryGate::Hold huge(gate, 1000); }
  MemoryGate::Hold next(gate, 10);
  SUCCEED();
}

}  // namespace
}  // namespace pictavo
