#include "host/host_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace {

using orvex::HostSide;

// A stand-in generation-2 record: it carries its HostSide as its host handle.
struct FakeInstance {
  HostSide side{3, 16};
  ox2::OXModuleRecord record{};
  FakeInstance() { record.host_handle = &side; }
  intptr_t Call(int32_t opcode, int32_t index = 0, int32_t value = 0, intptr_t ptr = 0) {
    return orvex::HostCallbackGen2(&record, opcode, index, value, reinterpret_cast<void*>(ptr), 0.0f);
  }
};

TEST(HostSideTest, AnswersCountAndClocks) {
  FakeInstance instance;
  instance.side.sample_clock = 203;
  instance.side.block_start_clock = 200;
  EXPECT_EQ(instance.Call(ox2::HC_PIN_COUNT), 3);
  EXPECT_EQ(instance.Call(ox2::HC_SAMPLE_CLOCK), 203);
  EXPECT_EQ(instance.Call(ox2::HC_BLOCK_START_CLOCK, 1), 200);
}

TEST(HostSideTest, PinBuffersAreOwnedPerPinAndStayPut) {
  FakeInstance instance;
  auto* first = reinterpret_cast<float*>(instance.Call(ox2::HC_PIN_BUFFER, 0));
  auto* second = reinterpret_cast<float*>(instance.Call(ox2::HC_PIN_BUFFER, 1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  first[15] = 1.5f;  // one block long, zeroed
  EXPECT_EQ(second[15], 0.0f);
  EXPECT_EQ(reinterpret_cast<float*>(instance.Call(ox2::HC_PIN_BUFFER, 0)), first);
  EXPECT_EQ(instance.side.PinBuffer(0), first);
  EXPECT_EQ(instance.Call(ox2::HC_PIN_BUFFER, 3), 0) << "no buffer beyond the pin count";
  EXPECT_EQ(instance.Call(ox2::HC_PIN_BUFFER, -1), 0);
}

// Every buffer starts on a cache line, is zeroed and lies apart from the
// others; at a block of 1024 (4 KiB) no two start at the same place in a
// page, whatever the block size the buffers keep their alignment, and
// preparing again gives fresh zeroed buffers.
TEST(HostSideTest, PinBuffersStartOnCacheLinesAtDifferentPlacesInAPage) {
  for (int32_t block : {1, 13, 32, 1024, 4096}) {
    SCOPED_TRACE(block);
    HostSide side(20, block);
    std::set<uintptr_t> page_offsets;
    for (int32_t pin = 0; pin < 20; ++pin) {
      float* buffer = side.PinBuffer(pin);
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 64, 0u);
      page_offsets.insert(reinterpret_cast<uintptr_t>(buffer) % 4096);
      for (int32_t i = 0; i < block; ++i) EXPECT_EQ(buffer[i], 0.0f);
      std::fill(buffer, buffer + block, static_cast<float>(pin + 1));
    }
    for (int32_t pin = 0; pin < 20; ++pin) {
      const float* buffer = side.PinBuffer(pin);
      EXPECT_EQ(std::count(buffer, buffer + block, static_cast<float>(pin + 1)), block) << "pin " << pin;
    }
    if (block == 1024) {
      EXPECT_EQ(page_offsets.size(), 20u);
    }
    side.Prepare(20, block);
    EXPECT_EQ(side.PinBuffer(19)[block - 1], 0.0f);
  }
}

TEST(HostSideTest, RecordsWhatTheInstanceReports) {
  FakeInstance instance;
  instance.side.recording = true;
  instance.Call(ox2::HC_SEND_PIN_STATUS, 2, ox2::PS_ONE_CHANGE, 500);
  instance.Call(ox2::HC_SET_PIN_VALUE, 1, 7);
  instance.Call(ox2::HC_PROCESS_CHANGED);
  instance.Call(ox2::HC_SLEEP);
  EXPECT_EQ(instance.side.reported_status[2], ox2::PS_ONE_CHANGE);
  EXPECT_EQ(instance.side.reported_clock[2], 500);
  EXPECT_EQ(instance.side.reported_status[0], -1);
  EXPECT_EQ(instance.side.process_changes, 1);
  EXPECT_TRUE(instance.side.sleep_requested);

  ASSERT_EQ(instance.side.calls.size(), 4u);
  const auto& status = instance.side.calls[0];
  EXPECT_EQ(status.opcode, ox2::HC_SEND_PIN_STATUS);
  EXPECT_EQ(status.index, 2);
  EXPECT_EQ(status.value, 1);
  EXPECT_EQ(status.ptr, 500);
  EXPECT_EQ(instance.side.calls[1].opcode, ox2::HC_SET_PIN_VALUE);
  EXPECT_EQ(instance.side.calls[1].value, 7);
  EXPECT_EQ(instance.side.CallsWithOpcode(ox2::HC_SLEEP).size(), 1u);
}

TEST(HostSideTest, TellsInstancesApartByRecordAndIgnoresStrangers) {
  FakeInstance a, b;
  a.side.sample_clock = 1;
  b.side.sample_clock = 2;
  EXPECT_EQ(a.Call(ox2::HC_SAMPLE_CLOCK), 1);
  EXPECT_EQ(b.Call(ox2::HC_SAMPLE_CLOCK), 2);
  ox1::OXModuleRecord stranger{};
  EXPECT_EQ(orvex::HostCallbackGen1(&stranger, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
  ox2::OXModuleRecord without_handle{};
  EXPECT_EQ(orvex::HostCallbackGen2(&without_handle, ox2::HC_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(orvex::HostCallbackGen2(nullptr, ox2::HC_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
}

// Generation 2 needs no registry: a record registered with another side
// still reaches the side its host handle names.
TEST(HostSideTest, GenerationTwoCallbackFollowsTheHostHandle) {
  FakeInstance instance;
  HostSide registered(9, 8);
  orvex::RegisterInstance(&instance.record, &registered);
  EXPECT_EQ(instance.Call(ox2::HC_PIN_COUNT), 3);
  orvex::UnregisterInstance(&instance.record, &registered);
  EXPECT_EQ(instance.Call(ox2::HC_PIN_COUNT), 3);
}

TEST(HostSideTest, GenerationOneCallbackReachesItsInstance) {
  ox1::OXModuleRecord record{};
  HostSide side(20, 64);
  side.sample_clock = 77;
  orvex::RegisterInstance(&record, &side);
  EXPECT_EQ(orvex::HostCallbackGen1(&record, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f), 20);
  EXPECT_EQ(orvex::HostCallbackGen1(&record, ox1::HC_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f), 77);
  orvex::UnregisterInstance(&record, &side);
  EXPECT_EQ(orvex::HostCallbackGen1(&record, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
}

TEST(HostSideTest, ARecordRegisteredAnewReachesItsNewHostSide) {
  ox1::OXModuleRecord record{};
  HostSide first(1, 8), second(2, 8);
  orvex::RegisterInstance(&record, &first);
  EXPECT_EQ(orvex::HostCallbackGen1(&record, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f), 1);
  orvex::UnregisterInstance(&record, &first);
  orvex::RegisterInstance(&record, &second);
  EXPECT_EQ(orvex::HostCallbackGen1(&record, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f), 2);
  orvex::UnregisterInstance(&record, &second);
  EXPECT_EQ(orvex::HostCallbackGen1(&record, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
}

// Entries of removed instances are reused; every registered record still
// reaches its own side whatever came and went before it.
TEST(HostSideTest, InstancesComeAndGoInAnyOrder) {
  ox1::OXModuleRecord records[4]{};
  HostSide sides[4] = {HostSide(1, 8), HostSide(2, 8), HostSide(3, 8), HostSide(4, 8)};
  auto pins = [&](int i) {
    return orvex::HostCallbackGen1(&records[i], ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f);
  };
  for (int i = 0; i < 3; ++i) orvex::RegisterInstance(&records[i], &sides[i]);
  orvex::UnregisterInstance(&records[1], &sides[1]);
  orvex::RegisterInstance(&records[3], &sides[3]);
  EXPECT_EQ(pins(0), 1);
  EXPECT_EQ(pins(1), 0) << "removed";
  EXPECT_EQ(pins(2), 3);
  EXPECT_EQ(pins(3), 4);
  orvex::RegisterInstance(&records[1], &sides[1]);
  EXPECT_EQ(pins(1), 2);
  for (int i = 0; i < 4; ++i) orvex::UnregisterInstance(&records[i], &sides[i]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pins(i), 0) << i;
}

// What a host with several threads sees: one thread's module frees its
// instance, another thread's module makes a new one at the same address and
// registers it, and only then does the first thread unregister its own. The
// new instance keeps its answers; the old one's late unregistering, or one
// repeated, changes nothing, and the new one's own removes it.
TEST(HostSideTest, AnInstanceMadeAtAFreedAddressOutlivesTheOldOnesUnregistering) {
  ox1::OXModuleRecord record{};
  HostSide closing(5, 8), made(20, 8);
  auto pins = [&] { return orvex::HostCallbackGen1(&record, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f); };
  orvex::RegisterInstance(&record, &closing);
  orvex::RegisterInstance(&record, &made);
  EXPECT_EQ(pins(), 20) << "the address now names the new instance";
  orvex::UnregisterInstance(&record, &closing);
  EXPECT_EQ(pins(), 20) << "the old instance's unregistering removed the new one";
  orvex::UnregisterInstance(&record, &closing);
  EXPECT_EQ(pins(), 20);
  made.sample_clock = 321;
  EXPECT_EQ(orvex::HostCallbackGen1(&record, ox1::HC_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f), 321);
  orvex::UnregisterInstance(&record, &made);
  EXPECT_EQ(pins(), 0);
}

TEST(HostSideTest, RecordsOnlyWhenAsked) {
  FakeInstance instance;
  instance.Call(ox2::HC_SEND_PIN_STATUS, 0, ox2::PS_STREAMING, 9);
  EXPECT_TRUE(instance.side.calls.empty());
  EXPECT_EQ(instance.side.reported_status[0], ox2::PS_STREAMING);
  instance.side.recording = true;
  instance.Call(ox2::HC_SEND_PIN_STATUS, 1, ox2::PS_STATIC, 10);
  ASSERT_EQ(instance.side.calls.size(), 1u);
  EXPECT_EQ(instance.side.calls[0].index, 1);
  instance.side.recording = false;
  instance.Call(ox2::HC_SLEEP);
  EXPECT_EQ(instance.side.calls.size(), 1u);
}

// Preparing sizes the side anew: fresh zeroed buffers, no reports.
TEST(HostSideTest, PreparingSizesTheSideAnew) {
  HostSide side;
  EXPECT_EQ(side.pin_count(), 0);
  EXPECT_EQ(side.PinBuffer(0), nullptr);
  side.Prepare(2, 4);
  side.reported_status[1] = ox2::PS_STATIC;
  side.PinBuffer(1)[3] = 2.0f;
  side.Prepare(3, 8);
  EXPECT_EQ(side.pin_count(), 3);
  EXPECT_EQ(side.block_size(), 8);
  EXPECT_EQ(side.reported_status, (std::vector<int32_t>{-1, -1, -1}));
  ASSERT_NE(side.PinBuffer(2), nullptr);
  EXPECT_EQ(side.PinBuffer(1)[3], 0.0f);
  EXPECT_EQ(side.PinBuffer(1)[7], 0.0f);
}

}  // namespace
