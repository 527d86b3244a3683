// The generation-1 framework when memory runs out, through the probe module:
// an instance without its pin array has no pins, one without the reserved
// queue nodes queues its events on the heap, and an event that finds neither
// a free node nor memory is dropped alone. Where failures cannot be provoked
// (RefusedAllocations), the tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ox_sdk/event_pool.h"
#include "tests/ox_sdk/probe/probe_reports.h"
#include "tests/support/allocation_interceptor.h"
#include "tests/support/record_rig.h"

#if OX_COUNTS_ALLOCATIONS

namespace {

using oxtest::RefusedAllocations;
using oxtest::RecordRig;

const char* const kProbeLibrary = OX_PROBE_LIBRARY;
constexpr int32_t kDescribedPins = 5;
constexpr int32_t kBlock = 64;

// The pins whose status changes the probe was told of, in order.
std::vector<int32_t> PinsSeen(const RecordRig& instance) {
  std::vector<int32_t> pins;
  for (const orvex::HostCall& call : instance.side().calls) {
    if (call.opcode == probe::kStatusSeen) pins.push_back(call.index);
  }
  return pins;
}

size_t CallsWith(const RecordRig& instance, int32_t opcode) {
  return instance.side().CallsWithOpcode(opcode).size();
}

TEST(OXModuleBaseAllocationTest, WithoutItsPinArrayAnInstanceIgnoresPinEventsAndStillRenders) {
  RecordRig instance(kProbeLibrary, kDescribedPins, kBlock);
  {
    RefusedAllocations refusing(1);
    instance.Open();
    EXPECT_GT(refusing.refused(), 0);
  }
  instance.side().calls.clear();
  for (int32_t pin = 0; pin < kDescribedPins; ++pin)
    instance.PinEvent(instance.clock(), pin, ox1::PS_ONE_CHANGE, 1);
  instance.ProcessBlock(0, kBlock);
  EXPECT_TRUE(PinsSeen(instance).empty());
  EXPECT_EQ(CallsWith(instance, probe::kAskedForPin), 0u);
  EXPECT_EQ(CallsWith(instance, probe::kRendered), 1u);
  EXPECT_EQ(instance.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

// The reserved nodes could not be had when the instance was made: every
// event then takes its node from the heap, and all arrive.
TEST(OXModuleBaseAllocationTest, WithoutReservedNodesEventsAreQueuedOnTheHeap) {
  std::unique_ptr<RecordRig> instance;
  {
    RefusedAllocations refusing(OxEventPool::kCapacity * sizeof(OxEvent));
    instance = std::make_unique<RecordRig>(kProbeLibrary, kDescribedPins, kBlock);
    EXPECT_EQ(refusing.refused(), 1);
  }
  ASSERT_NE(instance->record(), nullptr);
  instance->Open();
  instance->side().calls.clear();
  for (int32_t n = 0; n < 10; ++n)
    instance->PinEvent(instance->clock() + 5 * n, n % 3, ox1::PS_ONE_CHANGE, n);
  instance->ProcessBlock(0, kBlock);
  EXPECT_EQ(PinsSeen(*instance), (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(instance->Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

// Every reserved node in use and no memory: the one event that finds no node
// is dropped, the others all arrive.
TEST(OXModuleBaseAllocationTest, AnEventBeyondTheReservedNodesWithoutMemoryIsDroppedAlone) {
  RecordRig instance(kProbeLibrary, kDescribedPins, kBlock);
  instance.Open();
  instance.side().calls.clear();
  {
    RefusedAllocations refusing(1);
    for (std::size_t n = 0; n < OxEventPool::kCapacity; ++n) instance.PinEvent(10, 0, ox1::PS_ONE_CHANGE, 1);
    EXPECT_EQ(refusing.refused(), 0);
    instance.PinEvent(10, 1, ox1::PS_ONE_CHANGE, 1);
    EXPECT_EQ(refusing.refused(), 1);
  }
  instance.PinEvent(20, 2, ox1::PS_ONE_CHANGE, 1);
  instance.ProcessBlock(0, kBlock);
  const std::vector<int32_t> seen = PinsSeen(instance);
  ASSERT_EQ(seen.size(), OxEventPool::kCapacity + 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), static_cast<long>(OxEventPool::kCapacity));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 0);
  EXPECT_EQ(seen.back(), 2);
}

}  // namespace

#else

TEST(OXModuleBaseAllocationTest, NeedsReplaceableAllocation) {
  GTEST_SKIP() << "allocation failures cannot be provoked on this target";
}

#endif
