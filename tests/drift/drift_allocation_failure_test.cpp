// Allocations that fail inside the drift library's framework leave the
// instance safe. The failures are provoked through the allocation
// interceptor, which the library's calls reach on ELF targets; elsewhere, and
// under the sanitizers (which own the allocation functions), the test skips.
#include <gtest/gtest.h>

#include "tests/drift/drift_rig.h"
#include "tests/support/allocation_interceptor.h"

namespace {

using drifttest::DriftRig;

#if OX_COUNTS_ALLOCATIONS

// Without memory for its pins an open instance has none: the events a correct
// host sends for its pins are ignored, it installs no process function of its
// own, tells the host nothing and writes no output.
TEST(DriftAllocationFailureTest, PinsWithoutMemoryLeaveAnOpenInstanceIdle) {
  DriftRig rig;
  {
    oxtest::RefusedAllocations refused(1);
    rig.Open();
    EXPECT_GT(refused.refused(), 0);
  }
  rig.FillOut(7.0f);
  rig.StartDrifting(1.0f, 0, 1);
  rig.StreamDepth();
  rig.ProcessBlock();
  EXPECT_EQ(rig.Out()[0], 7.0f);
  EXPECT_EQ(rig.Out()[rig.block_size() - 1], 7.0f);
  EXPECT_EQ(rig.Count(ox2::HC_PROCESS_CHANGED), 0u);
  EXPECT_EQ(rig.Count(ox2::HC_SEND_PIN_STATUS), 0u);
}

#else

TEST(DriftAllocationFailureTest, NeedsReplaceableAllocation) {
  GTEST_SKIP() << "allocation failures cannot be provoked on this target";
}

#endif

}  // namespace
