// What a host observes at an event: the block loop renders the samples
// before an event, then handles it. A deferred call's function finds every
// output sample before its own written and none after, whatever routine runs
// and however the chorus gathers its stretches into longer runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/chorus/support/chorus_rig.h"

namespace {

using namespace oxtest;

constexpr int32_t kBlock = 256;
// Written into the outputs before the block: a NaN no routine produces.
constexpr uint32_t kUnwrittenBits = 0x7FC0BEEFu;

bool Unwritten(float sample) {
  uint32_t bits;
  std::memcpy(&bits, &sample, sizeof bits);
  return bits == kUnwrittenBits;
}

// What the deferred call saw of the block's outputs.
struct Sighting {
  float* out_l = nullptr;
  float* out_r = nullptr;
  int calls = 0;
  int32_t written = -1;         // samples written from the block's start before the first unwritten one
  bool rest_unwritten = false;  // and none written after it
};

void OX_CDECL LookAtOutputs(intptr_t argument) {
  Sighting& sighting = *reinterpret_cast<Sighting*>(argument);
  ++sighting.calls;
  int32_t written = 0;
  while (written < kBlock && !Unwritten(sighting.out_l[written]) && !Unwritten(sighting.out_r[written]))
    ++written;
  bool rest_unwritten = true;
  for (int32_t i = written; i < kBlock; ++i)
    rest_unwritten = rest_unwritten && Unwritten(sighting.out_l[i]) && Unwritten(sighting.out_r[i]);
  sighting.written = written;
  sighting.rest_unwritten = rest_unwritten;
}

enum class Routine { kChorus, kExternal, kBypass, kSilence };

const char* Name(Routine routine) {
  switch (routine) {
    case Routine::kChorus:
      return "chorus";
    case Routine::kExternal:
      return "external";
    case Routine::kBypass:
      return "bypass";
    case Routine::kSilence:
      return "silence";
  }
  return "";
}

// Pin changes at the block's first sample that select `routine`.
void Select(ChorusRig& rig, Routine routine) {
  const uint32_t now = rig.instance.clock();
  if (routine == Routine::kSilence) {
    // Zero inputs that do not stream and an unwritten (NaN) Out L: silent.
    rig.Change(now, kInL, 0);
    return;
  }
  rig.instance.PinEvent(now, kInL, ox1::PS_STREAMING);
  rig.instance.PinEvent(now, kInR, ox1::PS_STREAMING);
  if (routine == Routine::kExternal) rig.Change(now, kModulationMode, 1);
  if (routine == Routine::kBypass) rig.Change(now, kOnOff, 1);
}

class DeferredCallTest : public ::testing::TestWithParam<std::tuple<Routine, int32_t>> {};

TEST_P(DeferredCallTest, SeesExactlyTheSamplesBeforeIt) {
  const Routine routine = std::get<0>(GetParam());
  const int32_t due = std::get<1>(GetParam());
  ChorusRig rig(44100.0f, kBlock);
  std::vector<ChorusFrame> frames = NoiseFrames(kBlock);
  if (routine == Routine::kSilence) {
    for (ChorusFrame& frame : frames) frame.in_l = frame.in_r = 0.0f;
  }
  rig.Write(frames.data(), kBlock);
  float unwritten;
  std::memcpy(&unwritten, &kUnwrittenBits, sizeof unwritten);
  rig.instance.Fill(kOutL, unwritten);
  rig.instance.Fill(kOutR, unwritten);

  Select(rig, routine);
  // Control changes on either side of the call: stretches the chorus may
  // gather into one run.
  const uint32_t start = rig.instance.clock();
  for (uint32_t at : {50u, 101u, 200u}) rig.Change(start + at, kWet, 0);
  Sighting sighting{rig.instance.Buffer(kOutL), rig.instance.Buffer(kOutR)};
  auto* call = static_cast<ox1::OXDeferredCall*>(std::malloc(sizeof(ox1::OXDeferredCall)));
  ASSERT_NE(call, nullptr);
  call->argument = reinterpret_cast<intptr_t>(&sighting);
  call->function = &LookAtOutputs;
  rig.instance.SendEvent(start + static_cast<uint32_t>(due), ox1::EV_DEFERRED_CALL, 0, 0,
                        reinterpret_cast<intptr_t>(call));
  rig.instance.ProcessBlock(0, kBlock);

  SCOPED_TRACE(Name(routine));
  ASSERT_EQ(sighting.calls, 1);
  EXPECT_EQ(sighting.written, due);
  EXPECT_TRUE(sighting.rest_unwritten) << "no sample after the call's was written before it";
  for (int32_t i = 0; i < kBlock; ++i) {
    ASSERT_FALSE(Unwritten(rig.Out(i).left) || Unwritten(rig.Out(i).right))
        << "the block is complete, sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRoutine, DeferredCallTest,
                         ::testing::Combine(::testing::Values(Routine::kChorus, Routine::kExternal,
                                                              Routine::kBypass, Routine::kSilence),
                                            ::testing::Values(0, 1, 100, kBlock - 1)),
                         [](const auto& info) {
                           return std::string(Name(std::get<0>(info.param))) + "_at_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
