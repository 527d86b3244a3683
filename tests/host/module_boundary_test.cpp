// The one driver of the module boundary, against the two small modules linked
// into the test program: where each generation finds its HostSide, the walk
// over the pin descriptions, the writes of pin variables and the delivery of
// pin changes and process calls.
#include "host/module_boundary.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/host/fake_modules.h"

namespace {

using orvex::ModuleBoundary;
using orvex::PinDescription;
using oxtest::FakeGeneration1;
using oxtest::FakeGeneration2;

// Calls back into the host exactly as the module would, through the callback the module was made
// with. The answer shows what the instance's HostSide was prepared with.
intptr_t AskPinCount(FakeGeneration2& module) {
  return module.callback(&module.record, ox2::HC_PIN_COUNT, 0, 0, nullptr, 0.0f);
}

intptr_t AskPinCount(FakeGeneration1& module) {
  return module.callback(&module.record, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f);
}

// Before `Prepare` the side reports zero pins, and after `Prepare(4, 16)` the same callback
// reports 4. This shows the module reaches this instance's HostSide through the handle stored in
// its record.
TEST(ModuleBoundaryTest, GenerationTwoCarriesItsHostSideAsTheHostHandle) {
  auto instance = oxtest::CreateFakeGeneration2();
  ASSERT_TRUE(instance);
  FakeGeneration2& module = *FakeGeneration2::last;
  EXPECT_EQ(instance->generation(), 2);
  EXPECT_EQ(instance->record(), &module.record);
  EXPECT_EQ(module.record.host_handle, &instance->side());
  EXPECT_EQ(AskPinCount(module), 0) << "no pins while it is being described";
  instance->side().Prepare(4, 16);
  EXPECT_EQ(AskPinCount(module), 4);
}

// A generation-1 module is identified by its record's address. After `Close`, that address no
// longer finds the instance, so the callback answers 0. The fake clears `last` on close.
TEST(ModuleBoundaryTest, GenerationOneIsRegisteredUntilItCloses) {
  auto instance = oxtest::CreateFakeGeneration1();
  ASSERT_TRUE(instance);
  FakeGeneration1& module = *FakeGeneration1::last;
  EXPECT_EQ(instance->generation(), 1);
  instance->side().Prepare(3, 16);
  EXPECT_EQ(AskPinCount(module), 3);
  // The record address and the callback are taken before `Close`, so they can still be used once
  // the instance has ended.
  const void* record = instance->record();
  const ox1::OXHostCallback callback = module.callback;
  EXPECT_EQ(instance->Close(), 1);
  EXPECT_EQ(FakeGeneration1::last, nullptr);
  // The record's address is only compared: the instance is gone.
  EXPECT_EQ(callback(static_cast<ox1::OXModuleRecord*>(const_cast<void*>(record)), ox1::HC_PIN_COUNT, 0, 0,
                     nullptr, 0.0f),
            0);
  // A second `Close` returns 0 and does nothing.
  EXPECT_EQ(instance->Close(), 0) << "closed once";
}

// At this level every description gets a number equal to its index, the GUI-only "Panel" included.
// The fake describes five pins, so a limit of 100 still yields five, and a limit of 2 stops after
// "Panel".
TEST(ModuleBoundaryTest, ReadsDescriptionsUpToTheFirstRefusalOrTheLimit) {
  auto instance = oxtest::CreateFakeGeneration2();
  ASSERT_TRUE(instance);
  struct Case {
    int32_t most;
    std::vector<const char*> names;
  };
  const Case cases[] = {{0, {}},
                        {2, {"Level", "Panel"}},
                        {5, {"Level", "Panel", "Mode", "Out", "Extra"}},
                        {100, {"Level", "Panel", "Mode", "Out", "Extra"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.most);
    const std::vector<PinDescription> pins = instance->ReadPinDescriptions(c.most);
    ASSERT_EQ(pins.size(), c.names.size());
    for (std::size_t i = 0; i < pins.size(); ++i) {
      EXPECT_EQ(pins[i].name, c.names[i]);
      EXPECT_EQ(pins[i].number, static_cast<int32_t>(i));
      EXPECT_EQ(pins[i].description_index, static_cast<int32_t>(i));
    }
  }
}

// Each data type's variable takes the value in its own width; the bytes
// beyond it stay as they were.
TEST(ModuleBoundaryTest, WritesEachPinVariableInItsOwnWidth) {
  // `stored` is what the variable should hold after the write, already cut to the variable's
  // width.
  struct Case {
    const char* what;
    int32_t datatype;
    int32_t value;
    std::size_t width;  // 0: nothing written
    int32_t stored;
  };
  // For example, 0x12345 written to a 16-bit choice keeps only its low 16 bits, 0x2345. A switch
  // stores 1 for any nonzero value, such as 5. Sample and host-value pins have no variable to
  // write, so nothing is written for them.
  const Case cases[] = {
      {"choice", ox2::DT_ENUM, 7, 2, 7},
      {"choice beyond 16 bits", ox2::DT_ENUM, 0x12345, 2, 0x2345},
      {"negative choice", ox2::DT_ENUM, -2, 2, -2},
      {"switch on", ox2::DT_BOOL, 5, 1, 1},
      {"switch off", ox2::DT_BOOL, 0, 1, 0},
      {"integer", ox2::DT_INT, -123456789, 4, -123456789},
      {"sample pin", ox2::DT_FSAMPLE, 3, 0, 0},
      {"host value", ox2::DT_HOST_VALUE, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each byte is filled with 0xA5, so any byte the write wrongly touches, beyond the variable's
    // width, shows up in the comparison.
    unsigned char variable[8];
    std::memset(variable, 0xA5, sizeof variable);
    PinDescription pin;
    pin.datatype = c.datatype;
    pin.variable_address = variable;
    orvex::WritePinVariable(pin, c.value);
    unsigned char expected[8];
    std::memset(expected, 0xA5, sizeof expected);
    // The expected bytes are built in the same width and byte order as the write, on top of the
    // same 0xA5 fill.
    if (c.width == 2) {
      const auto narrow = static_cast<int16_t>(c.stored);
      std::memcpy(expected, &narrow, 2);
    } else if (c.width == 1) {
      expected[0] = static_cast<unsigned char>(c.stored);
    } else if (c.width == 4) {
      std::memcpy(expected, &c.stored, 4);
    }
    EXPECT_EQ(std::memcmp(variable, expected, sizeof variable), 0);
  }
  // A pin with no `variable_address` must be skipped rather than written through.
  PinDescription without_variable;
  without_variable.datatype = ox2::DT_INT;
  orvex::WritePinVariable(without_variable, 1);  // nothing to write, and no crash
}

// Generation 2 hears of a change once its variable holds the new value;
// generation 1 gets the value in the event, its variable untouched.
TEST(ModuleBoundaryTest, DeliversAPinChangeAsEachGenerationTakesIt) {
  auto second = oxtest::CreateFakeGeneration2();
  ASSERT_TRUE(second);
  // Prepare comes before any delivery, because the fake asks the host for pin information during
  // the event.
  second->side().Prepare(4, 8);
  FakeGeneration2& module2 = *FakeGeneration2::last;
  float level[8] = {};
  // The fake reads the Level sample during each event, so Level must point at a real buffer.
  module2.level = level;
  const std::vector<PinDescription> pins2 = second->ReadPinDescriptions(8);
  // `pins2[2]` is Mode: description 2, because Panel is description 1. It is delivered as pin 1
  // with value 1, and generation 2 ignores `value2`, which arrives as 0.
  second->DeliverPinChange(0, 1, &pins2[2], ox2::PS_ONE_CHANGE, 1);
  ASSERT_EQ(module2.events.size(), 1u);
  EXPECT_EQ(module2.events[0].mode, 1) << "written before the event";
  EXPECT_EQ(module2.events[0].pin, 1);
  EXPECT_EQ(module2.events[0].status, ox2::PS_ONE_CHANGE);
  EXPECT_EQ(module2.events[0].value2, 0);
  EXPECT_EQ(module2.mode, 1);

  auto first = oxtest::CreateFakeGeneration1();
  ASSERT_TRUE(first);
  FakeGeneration1& module1 = *FakeGeneration1::last;
  const std::vector<PinDescription> pins1 = first->ReadPinDescriptions(8);
  // `pins1[3]` is Switch. Generation 1 receives the value 1 inside the event itself, with the time
  // stamp 40 passed through unchanged.
  first->DeliverPinChange(40, 3, &pins1[3], ox1::PS_STATIC, 1);
  ASSERT_EQ(module1.events.size(), 1u);
  EXPECT_EQ(module1.events[0].time_stamp, 40);
  EXPECT_EQ(module1.events[0].pin, 3);
  EXPECT_EQ(module1.events[0].status, ox1::PS_STATIC);
  EXPECT_EQ(module1.events[0].value2, 1);
  EXPECT_EQ(module1.unused, 0) << "generation 1 writes no variable";
}

// A process call goes through the entry the module last announced.
TEST(ModuleBoundaryTest, ProcessesThroughTheAnnouncedEntry) {
  auto instance = oxtest::CreateFakeGeneration2();
  ASSERT_TRUE(instance);
  instance->side().Prepare(4, 8);
  FakeGeneration2& module = *FakeGeneration2::last;
  float level[8] = {}, out[8] = {};
  module.level = level;
  module.out = out;
  // The descriptions are read after the buffers are attached and after `Prepare(4, 8)`, in the
  // same order as in the delivery test.
  const std::vector<PinDescription> pins = instance->ReadPinDescriptions(8);
  instance->Process(0, 2);
  // Mode 7 makes the fake announce its quiet process function. The next `Process` must go through
  // that function.
  instance->DeliverPinChange(2, 1, &pins[2], ox2::PS_ONE_CHANGE, 7);  // announces the quiet entry
  instance->Process(2, 3);
  instance->DeliverPinChange(5, 1, &pins[2], ox2::PS_ONE_CHANGE, 0);  // and back
  instance->Process(5, 3);
  // There are exactly three calls, one per `Process`, so a pin change triggers no process call of
  // its own.
  ASSERT_EQ(module.calls.size(), 3u);
  EXPECT_FALSE(module.calls[0].quiet);
  EXPECT_TRUE(module.calls[1].quiet);
  EXPECT_FALSE(module.calls[2].quiet);
  EXPECT_EQ(module.calls[1].offset, 2);
  EXPECT_EQ(module.calls[1].count, 3);
}

}  // namespace
