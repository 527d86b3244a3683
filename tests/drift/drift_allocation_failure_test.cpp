// The drift when memory for its pin array runs out: the instance opens
// without pins, ignores the pin events a correct host sends and reports
// nothing, instead of ending in the report a host that counted no pins gets.
// Where failures cannot be provoked (RefusedAllocations), the test skips.
#include <gtest/gtest.h>

#include "tests/drift/drift_rig.h"
#include "tests/support/allocation_interceptor.h"

namespace {

using drifttest::DriftRig;

#if OX_COUNTS_ALLOCATIONS

TEST(DriftAllocationFailureTest, AnUnallocatedPinArrayLeavesAQuietInstance) {
  DriftRig rig;
  {
    oxtest::RefusedAllocations refusing(1);
    rig.Open();
    EXPECT_GT(refusing.refused(), 0);
  }
  rig.side.recording = true;  // a refused record of the calls stopped it
  rig.FillOut(0.25f);
  rig.side.calls.clear();
  rig.SetDepth(1.0f);
  rig.SetActive(true);
  for (int i = 0; i < 8; ++i) rig.ProcessBlock();
  EXPECT_EQ(rig.Count(ox2::HC_PROCESS_CHANGED), 0u) << "no pin event reached the module";
  EXPECT_EQ(rig.Count(ox2::HC_SEND_PIN_STATUS), 0u);
  EXPECT_EQ(rig.Out()[0], 0.25f) << "the do-nothing process function writes nothing";
}

#else

TEST(DriftAllocationFailureTest, NeedsReplaceableAllocation) {
  GTEST_SKIP() << "allocation failures cannot be provoked on this target";
}

#endif

}  // namespace
