// The host driver against two small modules linked into the test program:
// numbering, starting values, event timing, split process calls, clocks,
// variable writes, sleep and process-entry changes, for both generations.
#include "host/module_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/fake_modules.h"

namespace {

using orvex::ModuleHost;
using orvex::PinValue;
using oxtest::FakeGeneration1;
using oxtest::FakeGeneration2;

// `repeated_pins` adds that many extra copies of the last pin, which asks to be repeatable. A null
// result is a non-fatal failure, so callers must check it with `ASSERT`.
std::unique_ptr<ModuleHost> ConnectGeneration2(int32_t repeated_pins = 0) {
  std::string error;
  auto host = ModuleHost::Connect(oxtest::CreateFakeGeneration2(), error, repeated_pins);
  EXPECT_TRUE(host) << error;
  return host;
}

std::unique_ptr<ModuleHost> ConnectGeneration1() {
  std::string error;
  auto host = ModuleHost::Connect(oxtest::CreateFakeGeneration1(), error);
  EXPECT_TRUE(host) << error;
  return host;
}

// Only the sample field is set; every other field of the value keeps its default.
PinValue Sample(float value) {
  PinValue pin_value;
  pin_value.sample = value;
  return pin_value;
}

PinValue Integer(int32_t value) {
  PinValue pin_value;
  pin_value.integer = value;
  return pin_value;
}

// A process call the generation-2 fake should have seen: buffer offset,
// sample count and the host's clock during the call.
struct Call {
  int32_t offset, count, clock;
};

// The calls are compared in order, and a count mismatch stops the comparison before any indexing.
void ExpectProcessCalls(const FakeGeneration2& module, const std::vector<Call>& calls) {
  ASSERT_EQ(module.calls.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(module.calls[i].offset, calls[i].offset);
    EXPECT_EQ(module.calls[i].count, calls[i].count);
    EXPECT_EQ(module.calls[i].host_clock, calls[i].clock);
  }
}

// Panel, description 1, gets no pin number, so Mode becomes pin 1. Extra appears once plus the two
// repeats, as pins 3 to 5. Each copy points back at description 4, and none has a variable. The
// flags value 5 is the fake's own.
TEST(ModuleHostTest, NumbersPinsWithoutGuiOnlyDescriptionsAndRepeatsTheLast) {
  auto host = ConnectGeneration2(2);
  ASSERT_TRUE(host);
  const auto& description = host->description();
  EXPECT_EQ(description.generation, 2);
  EXPECT_EQ(description.name, "Fake Two");
  EXPECT_EQ(description.about, "line one\nline two");
  EXPECT_EQ(description.flags, 5);
  struct Expected {
    const char* name;
    int32_t description_index;
    bool has_variable;
  };
  const Expected expected[] = {{"Level", 0, true},  {"Mode", 2, true},   {"Out", 3, true},
                               {"Extra", 4, false}, {"Extra", 4, false}, {"Extra", 4, false}};
  ASSERT_EQ(description.pins.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(description.pins[i].number, static_cast<int32_t>(i));
    EXPECT_EQ(description.pins[i].name, expected[i].name);
    EXPECT_EQ(description.pins[i].description_index, expected[i].description_index);
    EXPECT_EQ(description.pins[i].variable_address != nullptr, expected[i].has_variable);
  }
  // Mode's choices "A,B,Quiet=7" give three entries. The third takes its explicit value 7 rather
  // than its position, 2.
  ASSERT_EQ(description.pins[1].choices.size(), 3u);
  EXPECT_EQ(description.pins[1].choices[2].label, "Quiet");
  EXPECT_EQ(description.pins[1].choices[2].value, 7);
}

// Generation 1's last pin, Switch, does not ask to repeat, so asking for one repeat makes
// `Connect` fail.
TEST(ModuleHostTest, RepeatsOnlyALastPinThatAsksForIt) {
  auto instance = oxtest::CreateFakeGeneration1();
  ASSERT_TRUE(instance);
  std::string error;
  EXPECT_FALSE(ModuleHost::Connect(std::move(instance), error, 1));
  EXPECT_NE(error.find("does not repeat"), std::string::npos) << error;
}

// A digit string is read as a pin number. Names match in any letter case, so "extra" and "Extra"
// both hit the three shared Extra pins and are refused. An unknown name gets the closest names as
// suggestions; "Mute" gets two. Messages that end at "(" are checked only up to that point.
TEST(ModuleHostTest, FindsPinsByNumberOrNameInAnyCaseRefusesSharedNamesAndSuggestsClosest) {
  auto host = ConnectGeneration2(2);
  ASSERT_TRUE(host);
  struct Case {
    const char* text;
    int32_t number;  // -1: refused
    const char* message;
  };
  const Case cases[] = {
      {"1", 1, ""},
      {"Mode", 1, ""},
      {"mode", 1, ""},
      {"LEVEL", 0, ""},
      {"extra", -1, "pin name 'extra' is shared by pins 3, 4 and 5; name the pin by its number"},
      {"Levl", -1, "no pin named 'Levl'; the closest: 'Level' (see 'oxhost info')"},
      {"ou", -1, "no pin named 'ou'; the closest: 'Out' ("},
      {"Mute", -1, "no pin named 'Mute'; the closest: 'Mode', 'Out' ("},
      {"6", -1, "no pin number 6 (the module has pins 0 to 5)"},
      {"Extra", -1, "pin name 'Extra' is shared by pins 3, 4 and 5; name the pin by its number"},
      {"4", 4, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto* pin = host->FindPin(c.text, error);
    if (c.number < 0) {
      EXPECT_EQ(pin, nullptr);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    } else {
      ASSERT_NE(pin, nullptr) << error;
      EXPECT_EQ(pin->number, c.number);
    }
  }
}

// Out (pin 2) is an output, and Mode (pin 1) is a choice, so it cannot be streamed. Extra (pin 3)
// can be streamed, but once streamed it takes no constant, either as a starting value or as a
// scheduled change.
TEST(ModuleHostTest, RefusesValuesForOutputsStreamsOnlySampleInputsAndKeepsTime) {
  auto host = ConnectGeneration2();
  ASSERT_TRUE(host);
  std::string error;
  EXPECT_FALSE(host->SetInitialValue(2, Sample(1.0f), error));
  EXPECT_NE(error.find("is not an input"), std::string::npos) << error;
  EXPECT_FALSE(host->StreamInput(1, error));
  EXPECT_NE(error.find("is not a sample pin"), std::string::npos) << error;
  ASSERT_TRUE(host->StreamInput(3, error)) << error;
  EXPECT_FALSE(host->SetInitialValue(3, Sample(1.0f), error));
  ASSERT_TRUE(host->Open(44100.0f, 16, error)) << error;
  EXPECT_FALSE(host->ScheduleChange(5, 3, Sample(0.0f), error)) << "a streamed input takes no constant";
  host->audio().ProcessBlock(16);
  // After one 16-sample block the clock is 16. A change at 15 would lie in the past, while a
  // change at exactly 16 is still accepted.
  EXPECT_FALSE(host->ScheduleChange(15, 0, Sample(0.0f), error));
  EXPECT_NE(error.find("lies before the current sample 16"), std::string::npos) << error;
  EXPECT_TRUE(host->ScheduleChange(16, 0, Sample(0.0f), error)) << error;
}

// With 64-sample blocks and a change at 100, block 1 (clock 64 to 128) is split at element 36. The
// calls are 36 samples at clock 64, then the event, then 28 samples at clock 100. Blocks 0 and 2
// each get one whole call.
TEST(ModuleHostTest, GenerationTwoEventsComeAtTheirOwnClockBetweenSplitProcessCalls) {
  auto host = ConnectGeneration2();
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->Open(44100.0f, 64, error)) << error;
  ASSERT_TRUE(host->ScheduleChange(100, 1, Integer(0), error)) << error;
  FakeGeneration2* module = FakeGeneration2::last;
  ASSERT_NE(module, nullptr);
  for (int block = 0; block < 3; ++block) host->audio().ProcessBlock(64);

  // Starting events at clock 0 for every input, then the change at 100; the
  // host answers each event's own clock.
  struct Event {
    int32_t time, pin, status, mode;
    std::size_t calls_before;
  };
  // Mode's variable is written just before Mode's own event, not earlier.
  const Event events[] = {{0, 0, ox2::PS_STATIC, -1, 0},
                          {0, 1, ox2::PS_STATIC, 1, 0},
                          {0, 3, ox2::PS_STATIC, 1, 0},
                          {100, 1, ox2::PS_ONE_CHANGE, 0, 2}};
  ASSERT_EQ(module->events.size(), std::size(events));
  for (std::size_t i = 0; i < std::size(events); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(module->events[i].time_stamp, events[i].time);
    EXPECT_EQ(module->events[i].host_clock, events[i].time);
    EXPECT_EQ(module->events[i].pin, events[i].pin);
    EXPECT_EQ(module->events[i].status, events[i].status);
    EXPECT_EQ(module->events[i].mode, events[i].mode);
    EXPECT_EQ(module->events[i].level, 0.5f) << "Level's buffer holds its default, 5 tenths";
    EXPECT_EQ(module->events[i].process_calls_before, events[i].calls_before);
  }
  ExpectProcessCalls(*module, {{0, 64, 0}, {0, 36, 64}, {36, 28, 100}, {0, 64, 128}});
  // The clock stands at 3 × 64 = 192.
  EXPECT_EQ(host->audio().clock(), 192);
}

// Mode 7 at sample 10 splits block 0: a normal call for 0 to 9, then the quiet function from
// element 10, which asks to sleep. Out holds Level 0.5 plus Mode 1 = 1.5 before element 10 and
// zeros after it. Blocks 1 and 2 make no calls. Block 3 covers clocks 192 to 256, so the change at
// 200 wakes the module at element 8.
TEST(ModuleHostTest, SleepingModuleIsLeftAloneUntilAPinChangesAndItsOutputHolds) {
  auto host = ConnectGeneration2();
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->Open(44100.0f, 64, error)) << error;
  ASSERT_TRUE(host->ScheduleChange(10, 1, Integer(7), error)) << error;
  ASSERT_TRUE(host->ScheduleChange(200, 1, Integer(1), error)) << error;
  FakeGeneration2* module = FakeGeneration2::last;
  const float* out = host->audio().OutputBuffer(2);
  ASSERT_NE(out, nullptr);

  host->audio().ProcessBlock(64);
  EXPECT_TRUE(host->audio().asleep());
  ASSERT_EQ(module->calls.size(), 2u);
  EXPECT_FALSE(module->calls[0].quiet);
  EXPECT_TRUE(module->calls[1].quiet) << "the host took the process entry the module announced";
  EXPECT_EQ(module->calls[1].offset, 10);

  host->audio().ProcessBlock(64);
  host->audio().ProcessBlock(64);
  EXPECT_EQ(module->calls.size(), 2u) << "no calls while asleep";
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], i < 10 ? 1.5f : 0.0f) << i;

  host->audio().ProcessBlock(64);  // Mode changes back at 200, sample 8 of this block
  EXPECT_FALSE(host->audio().asleep());
  ASSERT_EQ(module->calls.size(), 3u);
  EXPECT_FALSE(module->calls[2].quiet);
  EXPECT_EQ(module->calls[2].offset, 8);
  EXPECT_EQ(module->calls[2].count, 56);
  EXPECT_EQ(module->calls[2].host_clock, 200);
  // Elements before 8 still hold what the module wrote before it slept.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 1.5f) << i;
}

// A host whose output buffers keep nothing between calls reads zeros from a
// sleeping module, in every stretch it is not called for.
TEST(ModuleHostTest, OutputsOfASleepingModuleCanReadZero) {
  auto host = ConnectGeneration2();
  ASSERT_TRUE(host);
  // This is set before `Open`, so the choice is in place for the whole open life.
  host->ZeroOutputsWhileAsleep();
  std::string error;
  ASSERT_TRUE(host->Open(44100.0f, 64, error)) << error;
  ASSERT_TRUE(host->ScheduleChange(10, 1, Integer(7), error)) << error;
  FakeGeneration2* module = FakeGeneration2::last;
  float* out = const_cast<float*>(host->audio().OutputBuffer(2));
  ASSERT_NE(out, nullptr);
  host->audio().ProcessBlock(64);
  ASSERT_TRUE(host->audio().asleep());
  std::fill(out, out + 64, 3.0f);  // what a host left in the buffer
  // A 40-sample block zeros only elements 0 to 39. The 3.0 left beyond the block's length stays.
  host->audio().ProcessBlock(40);
  EXPECT_EQ(module->calls.size(), 2u) << "no calls while asleep";
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], i < 40 ? 0.0f : 3.0f) << i;
}

// Stretches of one block, called in a row, are the block split at their
// boundaries: each runs at its own buffer offset and clock, the block's
// start stays element 0, and sample pins change at their own element.
TEST(ModuleHostTest, StretchesOfABlockRunAtTheirOffsetsWithTheBlocksStartClock) {
  // Level 0.9 and Mode 1 change at 40. The second stretch, elements 30 to 63, is split at 40 into
  // calls at offsets 30 and 40. The next block's stretch starts at offset 0 with clock 64, so the
  // clock ends at 30 + 34 + 10 = 74.
  auto host = ConnectGeneration2();
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->Open(44100.0f, 64, error)) << error;
  ASSERT_TRUE(host->ScheduleChange(40, 0, Sample(0.9f), error)) << error;
  ASSERT_TRUE(host->ScheduleChange(40, 1, Integer(1), error)) << error;
  FakeGeneration2* module = FakeGeneration2::last;
  host->audio().ProcessStretch(0, 30);
  host->audio().ProcessStretch(30, 34);
  host->audio().ProcessStretch(0, 10);  // the next block
  ExpectProcessCalls(*module, {{0, 30, 0}, {30, 10, 30}, {40, 24, 40}, {0, 10, 64}});
  ASSERT_FALSE(module->events.empty());
  EXPECT_EQ(module->events.back().time_stamp, 40);
  EXPECT_EQ(module->events.back().level, 0.9f) << "Level read at element 40 of the block";
  const float* out = host->audio().OutputBuffer(2);
  // Out is 0.9 + 1 = 1.9 from element 40. Elements 0 to 9 are rewritten with 1.9 by the next
  // block's first stretch, and elements 10 to 39 keep 1.5 from the first block.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], i < 10 ? 1.9f : i < 40 ? 1.5f : 1.9f) << i;
  EXPECT_EQ(host->audio().clock(), 74);

  // A stretch from 10 of 55 samples would end at 65, past the 64-sample block. It runs nothing and
  // leaves the clock at 74.
  host->audio().ProcessStretch(10, 55);  // beyond the block: refused
  EXPECT_EQ(host->audio().clock(), 74);
}

// Generation 1 gets every event of a block before that block's single whole call, with the event's
// clock as its time stamp. The host itself makes the streamed Gain buffer follow the change from
// element 8 of block 1. With In set to the clock value, Out reads the clock times 1 until sample
// 40 and the clock times 2 after it.
TEST(ModuleHostTest, GenerationOneEventsGoAheadWithTheirValuesAndBuffersFollowChanges) {
  auto host = ConnectGeneration1();
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->StreamInput(0, error)) << error;
  ASSERT_TRUE(host->Open(48000.0f, 32, error)) << error;
  ASSERT_TRUE(host->ScheduleChange(40, 1, Sample(2.0f), error)) << error;
  ASSERT_TRUE(host->ScheduleChange(64, 3, Integer(1), error)) << error;
  FakeGeneration1* module = FakeGeneration1::last;
  ASSERT_NE(module, nullptr);
  // The fake records the clock and the pin count it sees when opened: clock 0 and four pins.
  EXPECT_EQ(module->open_clock, 0);
  EXPECT_EQ(module->pin_count, 4);

  float* in = host->audio().InputBuffer(0);
  const float* out = host->audio().OutputBuffer(2);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  std::vector<float> expected_out;
  for (int block = 0; block < 3; ++block) {
    for (int i = 0; i < 32; ++i) in[i] = static_cast<float>(block * 32 + i);
    host->audio().ProcessBlock(32);
    for (int i = 0; i < 32; ++i) {
      int clock = block * 32 + i;
      EXPECT_EQ(out[i], static_cast<float>(clock) * (clock < 40 ? 1.0f : 2.0f)) << clock;
    }
  }

  struct Event {
    int32_t time, pin, status, value;
    std::size_t calls_before;
  };
  // Direction 3 on "Switch" still makes it an input.
  const Event events[] = {{0, 0, ox1::PS_STREAMING, 0, 0},
                          {0, 1, ox1::PS_STATIC, 0, 0},
                          {0, 3, ox1::PS_STATIC, 0, 0},
                          {40, 1, ox1::PS_ONE_CHANGE, 0, 1},
                          {64, 3, ox1::PS_ONE_CHANGE, 1, 2}};
  ASSERT_EQ(module->events.size(), std::size(events));
  for (std::size_t i = 0; i < std::size(events); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(module->events[i].time_stamp, events[i].time);
    EXPECT_EQ(module->events[i].pin, events[i].pin);
    EXPECT_EQ(module->events[i].status, events[i].status);
    EXPECT_EQ(module->events[i].value2, events[i].value);
    EXPECT_EQ(module->events[i].process_calls_before, events[i].calls_before);
  }
  // Generation 1 is never split: each block is one call at offset 0 of all 32 samples.
  ASSERT_EQ(module->calls.size(), 3u);
  for (const auto& call : module->calls) {
    EXPECT_EQ(call.offset, 0);
    EXPECT_EQ(call.count, 32);
  }
}

// A ramp seen through stretches of a block (as an LV2 host's runs) lands at
// the stretch's elements, as it does in whole blocks.
TEST(ModuleHostTest, ARampLandsAtTheStretchesElements) {
  // The same ramp runs twice, once in whole blocks and once as stretches of 11 and 21 samples.
  // Both runs must give identical samples. The ramp starts at clock 5 and lasts 40 samples, so it
  // reaches 3.0 at sample 44.
  std::vector<float> outputs[2];
  for (int split = 0; split < 2; ++split) {
    auto host = ConnectGeneration1();
    ASSERT_TRUE(host);
    std::string error;
    ASSERT_TRUE(host->StreamInput(0, error)) << error;
    ASSERT_TRUE(host->Open(48000.0f, 32, error)) << error;
    ASSERT_TRUE(host->ScheduleRamp(5, 1, Sample(3.0f), 40, error)) << error;
    float* in = host->audio().InputBuffer(0);
    const float* out = host->audio().OutputBuffer(2);
    for (int block = 0; block < 2; ++block) {
      std::fill(in, in + 32, 1.0f);
      if (split == 0) {
        host->audio().ProcessBlock(32);
      } else {
        host->audio().ProcessStretch(0, 11);
        host->audio().ProcessStretch(11, 21);
      }
      outputs[split].insert(outputs[split].end(), out, out + 32);
    }
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_FLOAT_EQ(outputs[0][44], 3.0f) << "the ramp arrives";
}

// Gain (pin 1) ramps from its default 1.0 to 3.0 over 40 samples from clock
// 20, steps to 5.0 at 70 and ramps down to 1.0 over 10 samples from 80; with
// In at 1.0, Out shows the gain of every sample.
TEST(ModuleHostTest, ARampMovesASamplePinLinearlyWhileItStreams) {
  // Each ramp step is taken at the sample it is reached. At clock 20 the gain is 1 + 2 × 1/40 =
  // 1.05, and at clock 59 it is exactly 3.0. The down-ramp ends at 89 with 1.0, and the final ramp
  // ends at 119 with 2.0.
  auto host = ConnectGeneration1();
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->StreamInput(0, error)) << error;
  ASSERT_TRUE(host->Open(48000.0f, 32, error)) << error;
  ASSERT_TRUE(host->ScheduleRamp(20, 1, Sample(3.0f), 40, error)) << error;
  ASSERT_TRUE(host->ScheduleChange(70, 1, Sample(5.0f), error)) << error;
  ASSERT_TRUE(host->ScheduleRamp(80, 1, Sample(1.0f), 10, error)) << error;
  // A ramp that starts at the very sample where the previous one has ended, 90, is accepted.
  ASSERT_TRUE(host->ScheduleRamp(90, 1, Sample(2.0f), 30, error))
      << "one ramp right after another: " << error;

  struct Refusal {
    bool ramp;
    int64_t clock;
    int64_t frames;
    int32_t pin;
    const char* message;
  };
  // Each ramp covers the samples from its start up to, but not including, its start plus its
  // length. A change at 59 or 20 falls inside the ramp from 20 to 60. A ramp from 65 over 10
  // samples would cover the step at 70. A ramp from 10 over 11 samples overlaps the ramp from 20.
  // Switch is not a sample pin, and a ramp of zero length is refused.
  const Refusal refusals[] = {
      {false, 59, 0, 1, "pin 1 'Gain' changes at sample 59, within its ramp from sample 20 to 60"},
      {false, 20, 0, 1, "within its ramp from sample 20 to 60"},
      {true, 65, 10, 1, "pin 1 'Gain' changes at sample 70, within its ramp from sample 65 to 75"},
      {true, 10, 11, 1,
       "pin 1 'Gain' would move twice at once: ramps from sample 20 to 60 and from sample 10 to 21"},
      {true, 59, 5, 1, "pin 1 'Gain' changes at sample 59, within its ramp from sample 20 to 60"},
      {true, 100, 10, 3, "pin 3 'Switch' is not a sample pin and cannot move gradually"},
      {true, 125, 0, 1, "a ramp lasts at least one sample"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.message);
    const bool scheduled =
        refusal.ramp ? host->ScheduleRamp(refusal.clock, refusal.pin, Sample(9.0f), refusal.frames, error)
                     : host->ScheduleChange(refusal.clock, refusal.pin, Sample(9.0f), error);
    EXPECT_FALSE(scheduled);
    EXPECT_NE(error.find(refusal.message), std::string::npos) << error;
  }

  float* in = host->audio().InputBuffer(0);
  const float* out = host->audio().OutputBuffer(2);
  ASSERT_NE(in, nullptr);
  for (int block = 0; block < 4; ++block) {
    std::fill(in, in + 32, 1.0f);
    host->audio().ProcessBlock(32);
    for (int i = 0; i < 32; ++i) {
      const int clock = block * 32 + i;
      const double gain = clock < 20    ? 1.0
                          : clock < 60  ? 1.0 + 2.0 * (clock - 19) / 40.0
                          : clock < 70  ? 3.0
                          : clock < 80  ? 5.0
                          : clock < 90  ? 5.0 - 4.0 * (clock - 79) / 10.0
                          : clock < 120 ? 1.0 + (clock - 89) / 30.0
                                        : 2.0;
      EXPECT_FLOAT_EQ(out[i], static_cast<float>(gain)) << clock;
      // The last sample of each ramp must equal the target exactly, not merely within float
      // tolerance.
      if (clock == 59 || clock == 89 || clock == 119) {
        EXPECT_EQ(out[i], static_cast<float>(gain)) << "arrives exactly";
      }
    }
  }

  struct Event {
    int32_t time, status;
  };
  // A ramp turns Gain into a streaming pin at its start and back into a static one when it ends.
  // Back-to-back ramps at 90 give a static event and then a streaming event at the same clock.
  const Event gain_events[] = {{0, ox1::PS_STATIC},      {20, ox1::PS_STREAMING}, {60, ox1::PS_STATIC},
                               {70, ox1::PS_ONE_CHANGE}, {80, ox1::PS_STREAMING}, {90, ox1::PS_STATIC},
                               {90, ox1::PS_STREAMING},  {120, ox1::PS_STATIC}};
  std::vector<Event> seen;
  for (const auto& event : FakeGeneration1::last->events) {
    if (event.pin == 1) seen.push_back({event.time_stamp, event.status});
  }
  ASSERT_EQ(seen.size(), std::size(gain_events));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].time, gain_events[i].time) << i;
    EXPECT_EQ(seen[i].status, gain_events[i].status) << i;
  }
}

// What each stage of an instance's life allows: values and streams before
// Open, changes and blocks while open, nothing once closed.
TEST(ModuleHostTest, EachStageOfTheLifeAllowsItsOwnCalls) {
  // `open` calls `Open`, and `close` then calls `Close`. Each `takes_*` or `opens` flag tells
  // whether that call should be accepted in this stage.
  struct Stage {
    const char* name;
    bool open;
    bool close;
    bool takes_starting_values;
    bool opens;
    bool takes_changes;
    bool processes;
  };
  const Stage stages[] = {{"made", false, false, true, true, false, false},
                          {"open", true, false, false, false, true, true},
                          {"closed", true, true, false, false, false, false}};
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    auto host = ConnectGeneration2();
    ASSERT_TRUE(host);
    std::string error;
    if (stage.open) {
      ASSERT_TRUE(host->Open(44100.0f, 8, error)) << error;
    }
    // The baseline of process calls is taken only while the module is still open; after `Close`
    // the fake may be gone.
    const std::size_t calls = stage.open && !stage.close ? FakeGeneration2::last->calls.size() : 0;
    if (stage.close) host->Close();
    EXPECT_EQ(host->SetInitialValue(0, Sample(0.25f), error), stage.takes_starting_values) << error;
    EXPECT_EQ(host->StreamInput(3, error), stage.takes_starting_values) << error;
    // The change is scheduled at the current clock, which is the earliest sample that can be
    // accepted.
    EXPECT_EQ(host->ScheduleChange(host->audio().clock(), 1, Integer(0), error), stage.takes_changes) << error;
    // The block advances the clock to 8 only while the host is open. Otherwise the clock stays at
    // 0.
    host->audio().ProcessBlock(8);
    EXPECT_EQ(host->audio().clock(), stage.processes ? 8 : 0);
    if (stage.processes) {
      EXPECT_GT(FakeGeneration2::last->calls.size(), calls);
    }
    if (!stage.close) {
      // Only a host that has never been opened accepts `Open`. A second `Open` on an open host is
      // refused, and a closed host is not tried.
      EXPECT_EQ(host->Open(44100.0f, 8, error), stage.opens) << error;
    }
  }
}

// `Close` ends the instance, so the fake clears `last`. A block after `Close` is ignored, and
// destroying the host afterwards must not close the instance a second time.
TEST(ModuleHostTest, ClosingEndsTheInstanceOnce) {
  auto host = ConnectGeneration1();
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->Open(44100.0f, 8, error)) << error;
  host->Close();
  EXPECT_EQ(FakeGeneration1::last, nullptr);
  host->audio().ProcessBlock(8);  // ignored after close
  host.reset();           // no second close
}

}  // namespace
