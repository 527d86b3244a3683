// Every call into either library leaves the caller's floating-point control
// state as it was: the SSE control and status register to the bit (rounding,
// exception masks, flush-to-zero, denormals-are-zero and the exception flags)
// and the x87 control word, whatever the caller had set. The states are set
// just before each call and read just after it, with no arithmetic of the
// test's own in between.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "tests/robustness/robustness_rig.h"

namespace oxtest {
namespace {

struct FloatControl {
  unsigned sse;  // MXCSR
  uint16_t x87;  // the x87 control word

  bool operator==(const FloatControl& other) const { return sse == other.sse && x87 == other.x87; }
};

FloatControl ReadFloatControl() {
  FloatControl control{_mm_getcsr(), 0};
  __asm__ volatile("fnstcw %0" : "=m"(control.x87));
  return control;
}

void SetFloatControl(const FloatControl& control) {
  _mm_setcsr(control.sse);
  __asm__ volatile("fldcw %0" : : "m"(control.x87));
}

std::ostream& operator<<(std::ostream& out, const FloatControl& control) {
  return out << std::hex << "MXCSR 0x" << control.sse << ", x87 control 0x" << control.x87 << std::dec;
}

// Callers' states: the defaults; rounding toward zero with 53-bit x87
// precision (as on Windows) and no flag set; rounding down with every
// exception flag already set; flush-to-zero and denormals-are-zero already
// on, rounding up.
const FloatControl kCallerStates[] = {
    {0x1F80, 0x037F},
    {0x7F80, 0x0E7F},
    {0x3FBF, 0x027F},
    {0xDFC0, 0x0B7F},
};

class FloatStateTest : public ::testing::TestWithParam<Library> {
 protected:
  // Runs `call` in the caller state `state` and checks the state after it.
  void ExpectKept(const FloatControl& state, const char* what, const std::function<void()>& call) {
    const FloatControl own = ReadFloatControl();
    SetFloatControl(state);
    call();
    const FloatControl after = ReadFloatControl();
    SetFloatControl(own);
    EXPECT_EQ(after, state) << what << " in " << LibraryName(GetParam());
  }
};

TEST_P(FloatStateTest, EveryCallKeepsTheCallersFloatingPointControl) {
  for (const FloatControl& state : kCallerStates) {
    std::unique_ptr<DrivenInstance> instance;
    ExpectKept(state, "creating an instance", [&] { instance = NewInstance(GetParam(), 256); });
    ASSERT_NE(instance, nullptr);
    ExpectKept(state, "setting the rate and opening", [&] { OpenAt(*instance, 48000.0f); });
    ExpectKept(state, "pin events", [&] { SetWorkingControls(*instance); });
    Noise noise(3);
    for (int block = 0; block < 4; ++block) {
      instance->StartBlock(0);
      for (int32_t pin : SampleInputs(*instance)) {
        float* buffer = instance->Buffer(pin);
        for (int32_t i = 0; i < instance->capacity(); ++i) buffer[i] = noise.Next() * 1e-38f;
      }
      ExpectKept(state, "processing", [&] {
        instance->Process(100);
        instance->Process(156);
      });
    }
    ExpectKept(state, "closing", [&] { instance->Close(); });
  }
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, FloatStateTest, ::testing::Values(Library::kDrift, Library::kChorus),
                         [](const ::testing::TestParamInfo<Library>& info) {
                           return LibraryName(info.param);
                         });

}  // namespace
}  // namespace oxtest
