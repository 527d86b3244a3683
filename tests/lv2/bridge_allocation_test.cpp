// The bridge's run makes no heap call: an allocation interceptor counts
// every allocation made during the runs of an instance driven through its
// LV2 descriptor on a thread of its own, as a host's audio thread, with
// controls changing between runs, the drift going to sleep and waking, and
// runs longer than a block.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/lv2/lv2_driver.h"
#include "tests/support/allocation_interceptor.h"

namespace {

#if OX_COUNTS_ALLOCATIONS

struct Case {
  const char* uri;
  uint32_t ports;
  std::vector<uint32_t> audio;     // the audio ports
  std::vector<uint32_t> changing;  // control ports that change between runs, in turn
};

// Runs of 1 to 3000 samples on a new thread; the allocations made during them.
int AllocationsDuringRuns(const Case& c) {
  oxtest::BridgeBinary binary(OX_LV2_BUNDLE);
  oxtest::Plugin plugin(binary, c.uri, 48000.0);
  EXPECT_TRUE(plugin.ok());
  if (!plugin.ok()) return -1;
  std::vector<float> values(c.ports, 0.0f);
  std::vector<std::vector<float>> buffers(c.ports, std::vector<float>(3000, 0.25f));
  for (uint32_t port = 0; port < c.ports; ++port) plugin.Connect(port, &values[port]);
  for (uint32_t port : c.audio) plugin.Connect(port, buffers[port].data());
  plugin.Activate();
  plugin.Run(64);  // the first run sends every control that differs from its default
  int allocations = 0;
  std::thread audio([&] {
    uint32_t state = 7;
    for (int run = 0; run < 300; ++run) {
      state = state * 1664525u + 1013904223u;
      if (!c.changing.empty() && run % 3 == 0) {
        float& value = values[c.changing[(run / 3) % c.changing.size()]];
        value = static_cast<float>((static_cast<int>(value) + 1) % 3);
      }
      oxtest::StartCountingAllocations();
      plugin.Run(1 + (state >> 4) % 3000);
      allocations += oxtest::StopCountingAllocations();
    }
  });
  audio.join();
  return allocations;
}

TEST(BridgeAllocationTest, RunMakesNoHeapCall) {
  // Port numbers as the bundle's Turtle gives them.
  const Case cases[] = {
      {"urn:orvex:chorus", 20, {0, 1, 2, 3}, {}},
      {"urn:orvex:chorus", 20, {0, 1, 2, 3}, {9, 12, 15, 18}},
      {"urn:orvex:drift", 5, {2}, {0, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uri << ", " << c.changing.size() << " changing controls");
    EXPECT_EQ(AllocationsDuringRuns(c), 0);
  }
}

#else

TEST(BridgeAllocationTest, RunMakesNoHeapCall) {
  GTEST_SKIP() << "the allocations cannot be intercepted from the program under the sanitizers";
}

#endif

}  // namespace
