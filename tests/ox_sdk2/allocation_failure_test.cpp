// The generation-2 framework when memory runs out, through the probe module:
// an open instance without its pin array has no pins and ignores the pin
// events a correct host sends, while everything else still works. Where
// failures cannot be provoked (RefusedAllocations), the test skips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ox_sdk2/framework_probe.h"
#include "tests/support/allocation_interceptor.h"

namespace {

#if OX_COUNTS_ALLOCATIONS

using probe::Describe;
using probe::ProbeInstance;

TEST(OXModuleBaseAllocationTest, AnOpenInstanceWithoutItsPinArrayIgnoresPinEvents) {
  int16_t choice = 0;
  ProbeInstance instance(3, {Describe(DT_FSAMPLE), Describe(DT_ENUM, &choice), Describe(DT_INT)});
  {
    oxtest::RefusedAllocations refusing(1);
    instance.module->Call(MOD_OPEN);
    EXPECT_GT(refusing.refused(), 0);
  }
  EXPECT_EQ(instance.module->PinCount(), 0);
  for (intptr_t pin = 0; pin < 3; ++pin) instance.module->Deliver(0, EV_PIN_STATUS, PS_ONE_CHANGE, pin, 1);
  EXPECT_TRUE(instance.module->seen_pin.empty());
  EXPECT_EQ(choice, 0);
  instance.module->Deliver(0, EV_DATA, 7, 0, 9);
  EXPECT_EQ(instance.module->calls, std::vector<std::string>{"OnDataEvent"});
}

#else

TEST(OXModuleBaseAllocationTest, NeedsReplaceableAllocation) {
  GTEST_SKIP() << "allocation failures cannot be provoked on this target";
}

#endif

}  // namespace
