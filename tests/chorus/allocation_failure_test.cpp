// Allocations that fail inside the library leave every chorus instance safe.
// Where failures cannot be provoked (RefusedAllocations), the tests skip.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ox_sdk/event_pool.h"
#include "tests/chorus/support/chorus_rig.h"
#include "tests/support/allocation_interceptor.h"

#if OX_COUNTS_ALLOCATIONS

namespace {

using oxtest::ChorusFrame;
using oxtest::RefusedAllocations;
using oxtest::StereoOut;

TEST(AllocationFailureTest, MainAnswersNullWithoutMemory) {
  auto entry = reinterpret_cast<ox1::OXMainEntry>(oxtest::LoadedExport(oxtest::ChorusLibrary(), "main"));
  ASSERT_NE(entry, nullptr);
  ox1::OXModuleRecord* record;
  {
    RefusedAllocations refusing(1);
    record = entry(&orvex::HostCallbackGen1);
    EXPECT_GT(refusing.refused(), 0);
  }
  EXPECT_EQ(record, nullptr);
}

// Without delay lines the chorus cannot run: wherever it would, the instance
// passes its inputs through instead, and never touches a missing line.
TEST(AllocationFailureTest, MissingDelayLinesLeaveABypass) {
  oxtest::RecordRig instance(oxtest::ChorusLibrary(), oxtest::kChorusPins, 256);
  {
    RefusedAllocations refusing(32768 * sizeof(float));
    instance.Open();
    EXPECT_GT(refusing.refused(), 0);
  }
  instance.BindSampleBuffers(oxtest::kChorusPins);
  const std::vector<ChorusFrame> frames = oxtest::NoiseFrames(256);
  for (int32_t mode : {0, 1}) {
    instance.PinEvent(instance.clock(), oxtest::kInL, ox1::PS_STREAMING);
    instance.PinEvent(instance.clock(), oxtest::kInR, ox1::PS_STREAMING);
    instance.PinEvent(instance.clock(), oxtest::kModulationMode, ox1::PS_ONE_CHANGE, mode);
    for (int32_t i = 0; i < 256; ++i) {
      instance.Buffer(oxtest::kInL)[i] = frames[i].in_l;
      instance.Buffer(oxtest::kInR)[i] = frames[i].in_r;
    }
    instance.ProcessBlock(0, 256);
    for (int32_t i = 0; i < 256; ++i) {
      ASSERT_EQ(instance.Buffer(oxtest::kOutL)[i], frames[i].in_l) << "mode " << mode << ", sample " << i;
      ASSERT_EQ(instance.Buffer(oxtest::kOutR)[i], frames[i].in_r) << "mode " << mode << ", sample " << i;
    }
  }
}

// A later Open that gets its memory runs the chorus again.
TEST(AllocationFailureTest, ReopeningWithMemoryRestoresTheChorus) {
  oxtest::ChorusRig rig(44100.0f, 256);
  {
    RefusedAllocations refusing(32768 * sizeof(float));
    rig.instance.Open();
  }
  rig.instance.Open();
  const std::vector<ChorusFrame> frames = oxtest::NoiseFrames(256);
  const std::vector<StereoOut> out = rig.Run(frames);
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(out[i].left, 0.8f * frames[i].in_l) << i;
}

// Events are queued in nodes reserved with the instance, so they need no
// memory while those last; beyond them an event that cannot be copied is
// dropped.
TEST(AllocationFailureTest, EventsBeyondTheReservedNodesWithoutMemoryAreDropped) {
  oxtest::ChorusRig rig(44100.0f, 64);
  {
    RefusedAllocations refusing(1);
    for (std::size_t n = 0; n < OxEventPool::kCapacity; ++n) rig.Change(10, oxtest::kOnOff, 0);
    EXPECT_EQ(refusing.refused(), 0);
    rig.Change(10, oxtest::kOnOff, 1);
    EXPECT_EQ(refusing.refused(), 1);
  }
  const std::vector<ChorusFrame> frames = oxtest::NoiseFrames(64);
  const std::vector<StereoOut> out = rig.Run(frames);
  EXPECT_EQ(rig.instance.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
  int32_t bypassed = 0;
  for (int32_t i = 10; i < 64; ++i) bypassed += out[i].left == frames[i].in_l ? 1 : 0;
  EXPECT_EQ(bypassed, 0) << "the dropped OFF must not bypass the chorus";
}

// Without memory for its pins the instance has none: it announces nothing,
// ignores pin events and does no work.
TEST(AllocationFailureTest, PinsWithoutMemoryLeaveTheInstanceIdle) {
  oxtest::RecordRig instance(oxtest::ChorusLibrary(), oxtest::kChorusPins, 64);
  {
    RefusedAllocations refusing(oxtest::kChorusPins * 8);
    instance.Open();
    EXPECT_GT(refusing.refused(), 0);
  }
  instance.BindSampleBuffers(oxtest::kChorusPins);
  EXPECT_TRUE(instance.side().CallsWithOpcode(ox1::HC_SEND_PIN_STATUS).empty());
  instance.PinEvent(0, oxtest::kOnOff, ox1::PS_ONE_CHANGE, 1);
  instance.Fill(oxtest::kInL, 0.5f);
  instance.Fill(oxtest::kOutL, 7.0f);
  instance.ProcessBlock(0, 64);
  EXPECT_EQ(instance.Buffer(oxtest::kOutL)[0], 7.0f);
}

}  // namespace

#else

TEST(AllocationFailureTest, NeedsReplaceableAllocation) {
  GTEST_SKIP() << "allocation failures cannot be provoked on this target";
}

#endif
