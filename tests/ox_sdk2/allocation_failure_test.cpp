// Allocations that fail inside the generation-2 framework leave the instance
// safe. The failures are provoked through the allocation interceptor; where
// it cannot replace the allocation functions (Windows, the sanitizers) the
// test skips.
#include <gtest/gtest.h>

#include "tests/ox_sdk2/framework_probe.h"
#include "tests/support/allocation_interceptor.h"

namespace {

using probe::Describe;
using probe::ProbeInstance;

#if OX_COUNTS_ALLOCATIONS

// Without memory for its pins an open instance has none: the pin events of a
// correct host are ignored and none reaches the module.
TEST(OXModuleBaseAllocationTest, OpenInstanceWithoutPinsIgnoresPinEvents) {
  ProbeInstance instance(3, {Describe(DT_INT), Describe(DT_ENUM), Describe(DT_FSAMPLE)});
  {
    oxtest::RefusedAllocations refused(1);
    instance.module->Call(MOD_OPEN);
    EXPECT_GT(refused.refused(), 0);
  }
  EXPECT_EQ(instance.module->PinCount(), 0);
  for (intptr_t pin : {0, 1, 2}) {
    for (int32_t status : {PS_STATIC, PS_ONE_CHANGE, PS_STREAMING}) {
      instance.module->Deliver(0, EV_PIN_STATUS, status, pin);
    }
  }
  EXPECT_TRUE(instance.module->seen_pin.empty());
  EXPECT_TRUE(instance.host.CallsWithOpcode(HC_PIN_BUFFER).empty());
}

#else

TEST(OXModuleBaseAllocationTest, NeedsReplaceableAllocation) {
  GTEST_SKIP() << "allocation failures cannot be provoked on this target";
}

#endif

}  // namespace
