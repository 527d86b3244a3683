// The audio thread's face of the host library, on the real modules: a
// control set through its slot takes effect exactly as a change scheduled
// at the next stretch's first sample would, the last value before the
// stretch wins, refusals are codes, and nothing it does, for every kind of
// change, touches the heap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/module_host.h"
#include "tests/support/allocation_interceptor.h"

namespace {

using orvex::ModuleAudio;
using orvex::ModuleHost;
using orvex::PinValue;
using Refusal = ModuleAudio::ControlRefusal;

constexpr int32_t kBlock = 256;

struct Loaded {
  std::unique_ptr<orvex::ModuleLibrary> library;
  std::unique_ptr<ModuleHost> host;
};

// The module with its audio inputs streamed, opened at 44.1 kHz.
Loaded Open(const char* path) {
  Loaded loaded;
  std::string error;
  loaded.library = orvex::ModuleLibrary::Load(path, error);
  EXPECT_TRUE(loaded.library) << error;
  if (!loaded.library) return loaded;
  loaded.host = ModuleHost::Load(*loaded.library, error);
  EXPECT_TRUE(loaded.host) << error;
  if (!loaded.host) return loaded;
  for (const orvex::PinDescription& pin : loaded.host->description().pins) {
    if ((pin.flags & ox2::IO_AUDIO_INPUT) == 0) continue;
    EXPECT_TRUE(loaded.host->StreamInput(pin.number, error)) << error;
  }
  EXPECT_TRUE(loaded.host->Open(44100.0f, kBlock, error)) << error;
  return loaded;
}

PinValue Value(ModuleHost& host, int32_t pin, const std::string& text) {
  std::string error;
  PinValue value;
  EXPECT_TRUE(orvex::ParsePinValue(host.description().pins[pin], text, value, error)) << error;
  return value;
}

// One change of a control: its pin, the text and the stretch it comes before.
struct Change {
  int32_t pin;
  const char* text;
  int stretch;
};

struct ModuleCase {
  const char* name;
  const char* path;
  std::vector<Change> changes;
};

std::vector<ModuleCase> Cases() {
  // Chorus pins: 9 Wet, 12 Rate1, 15 Mod1Wave, 18 On|Off, 19 Modulation Mode.
  // Drift pins: 0 depth, 1 rate choice, 3 Active, 4 Update Output Rate.
  return {
      {"chorus",
       OX_CHORUS_LIBRARY,
       {{9, "9", 1},
        {12, "3.5", 2},
        {15, "Triangle", 3},
        {9, "2", 3},
        {18, "OFF", 5},
        {18, "ON", 6},
        {19, "1", 7},
        {19, "0", 8}}},
      {"drift",
       OX_DRIFT_LIBRARY,
       {{3, "ON", 1}, {0, "10", 1}, {1, "0", 2}, {4, "1", 3}, {0, "0", 5}, {0, "4", 7}, {3, "OFF", 9}}},
  };
}

// Stretches of uneven lengths across blocks, the inputs a fixed signal.
const int32_t kStretches[] = {40, 216, 1, 100, 155, 256, 17, 200, 39, 128, 128, 64};

std::vector<float> Render(ModuleHost& host, const std::vector<Change>& changes, bool through_slots) {
  ModuleAudio& audio = host.audio();
  std::vector<float> out;
  int32_t position = 0;
  int stretch = 0;
  for (int32_t count : kStretches) {
    if (position + count > kBlock) position = 0;
    for (const Change& change : changes) {
      if (change.stretch != stretch) continue;
      const PinValue value = Value(host, change.pin, change.text);
      if (through_slots) {
        EXPECT_EQ(audio.SetControl(change.pin, value), Refusal::kNone);
      } else {
        std::string error;
        EXPECT_TRUE(host.ScheduleChange(audio.clock(), change.pin, value, error)) << error;
      }
    }
    for (int32_t pin = 0; pin < 2; ++pin) {
      if (float* in = audio.InputBuffer(pin)) {
        for (int32_t i = 0; i < count; ++i)
          in[position + i] = 0.25f * static_cast<float>((audio.clock() + i) % 7) - 0.7f;
      }
    }
    audio.ProcessStretch(position, count);
    for (const orvex::PinDescription& pin : host.description().pins) {
      if (const float* o = audio.OutputBuffer(pin.number))
        out.insert(out.end(), o + position, o + position + count);
    }
    position += count;
    ++stretch;
  }
  return out;
}

TEST(ModuleAudioTest, AControlTakesEffectAsAChangeScheduledAtTheNextStretch) {
  for (const ModuleCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // One instance at a time, each with the library loaded afresh: the
    // drift's random sequence starts anew with its library.
    const auto render = [&](bool through_slots) {
      Loaded loaded = Open(c.path);
      return loaded.host ? Render(*loaded.host, c.changes, through_slots) : std::vector<float>{};
    };
    const std::vector<float> expected = render(false);
    const std::vector<float> got = render(true);
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
  }
}

TEST(ModuleAudioTest, TheLastValueBeforeAStretchWins) {
  Loaded once = Open(OX_CHORUS_LIBRARY);
  Loaded thrice = Open(OX_CHORUS_LIBRARY);
  ASSERT_TRUE(once.host && thrice.host);
  const std::vector<float> expected = Render(*once.host, {{9, "1", 2}}, true);
  const std::vector<float> got = Render(*thrice.host, {{9, "10", 2}, {9, "0", 2}, {9, "1", 2}}, true);
  EXPECT_EQ(got, expected);
}

TEST(ModuleAudioTest, RefusalsAreCodes) {
  std::string error;
  auto library = orvex::ModuleLibrary::Load(OX_CHORUS_LIBRARY, error);
  ASSERT_TRUE(library) << error;
  auto host = ModuleHost::Load(*library, error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->audio().SetControl(9, PinValue{}), Refusal::kNotOpen);
  ASSERT_TRUE(host->StreamInput(0, error)) << error;
  ASSERT_TRUE(host->Open(44100.0f, kBlock, error)) << error;
  ASSERT_TRUE(host->ScheduleRamp(0, 10, Value(*host, 10, "3"), 500, error)) << error;
  const struct {
    int32_t pin;
    Refusal refusal;
  } cases[] = {{-1, Refusal::kNoSuchPin},  {20, Refusal::kNoSuchPin},  {0, Refusal::kNotAControl},
               {2, Refusal::kNotAControl}, {10, Refusal::kWithinRamp}, {9, Refusal::kNone}};
  for (const auto& c : cases)
    EXPECT_EQ(host->audio().SetControl(c.pin, PinValue{}), c.refusal) << "pin " << c.pin;
  host->Close();
  EXPECT_EQ(host->audio().SetControl(9, PinValue{}), Refusal::kNotOpen);
}

#if OX_COUNTS_ALLOCATIONS

// Every control changes before every stretch, ramps and changes scheduled
// far ahead keep the change list long, and the drift sleeps and wakes.
TEST(ModuleAudioAllocationTest, EveryKindOfChangeAllocatesNothing) {
  for (const ModuleCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Loaded loaded = Open(c.path);
    ASSERT_TRUE(loaded.host);
    ModuleHost& host = *loaded.host;
    std::string error;
    std::vector<int32_t> controls;
    std::vector<PinValue> values;
    for (const Change& change : c.changes) {
      controls.push_back(change.pin);
      values.push_back(Value(host, change.pin, change.text));
    }
    for (int64_t far = 100000; far < 100100; ++far) {
      ASSERT_TRUE(host.ScheduleChange(far, controls[static_cast<std::size_t>(far) % controls.size()],
                                      values[0], error))
          << error;
    }
    for (const orvex::PinDescription& pin : host.description().pins) {
      if (pin.datatype == ox2::DT_FSAMPLE && pin.is_input() && !host.audio().InputBuffer(pin.number)) {
        ASSERT_TRUE(host.ScheduleRamp(200000, pin.number, values[0], 300, error)) << error;
      }
    }
    ModuleAudio& audio = host.audio();
    int allocations = 0;
    int32_t position = 0;
    for (int run = 0; run < 400; ++run) {
      const int32_t count = kStretches[run % (sizeof kStretches / sizeof kStretches[0])];
      if (position + count > kBlock) position = 0;
      oxtest::StartCountingAllocations();
      for (std::size_t i = 0; i < controls.size(); ++i)
        audio.SetControl(controls[i], values[(i + run) % values.size()]);
      audio.ProcessStretch(position, count);
      allocations += oxtest::StopCountingAllocations();
      position += count;
    }
    EXPECT_EQ(allocations, 0);
  }
}

#endif

}  // namespace
