// Every call into either library leaves the caller's floating-point state as
// it was: the SSE control and status register to the bit (rounding,
// exception masks, flush-to-zero, denormals-are-zero and the exception flags)
// and the x87 control and status words (on 32-bit x86 the libraries convert
// 64-bit integers through the x87 unit, which raises its precision flag),
// whatever the caller had set; on 64-bit ARM FPCR and FPSR to the bit
// (rounding, flush-to-zero, default NaN and the cumulative exception flags).
// Inside, the libraries' own state holds: the
// outputs are the same bits whatever rounding the caller left in either
// unit, and subnormal numbers are read and written as zero. The states are
// set just before each call and read just after it, with no arithmetic of
// the test's own in between.
//
// Each render loads its library anew, so that the drift's random sequence,
// which lives as long as its library is loaded, starts from its beginning.
#include <gtest/gtest.h>
#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/module_library.h"
#include "tests/robustness/arm64_float_registers.h"
#include "tests/robustness/robustness_rig.h"

namespace oxtest {
namespace {

#if defined(__aarch64__)
// On 64-bit ARM: FPCR (rounding, flush-to-zero, default NaN) and FPSR (the
// cumulative exception flags).
struct FloatControl {
  uint64_t control;  // FPCR
  uint64_t status;   // FPSR

  bool operator==(const FloatControl& other) const {
    return control == other.control && status == other.status;
  }
};

FloatControl ReadFloatControl() { return {ReadFpcr(), ReadFpsr()}; }

void SetFloatControl(const FloatControl& control) {
  WriteFpcr(control.control);
  WriteFpsr(control.status);
}

std::ostream& operator<<(std::ostream& out, const FloatControl& control) {
  return out << std::hex << "FPCR 0x" << control.control << ", FPSR 0x" << control.status << std::dec;
}

// Callers' states: the defaults; rounding toward zero with no flag set;
// rounding down with every exception flag already set; flush-to-zero and
// default NaNs already on, rounding up.
const FloatControl kCallerStates[] = {
    {0, 0},
    {kFpcrRoundTowardZero, 0},
    {kFpcrRoundDown, kFpsrEveryFlag},
    {kFpcrFlushToZero | kFpcrDefaultNan | kFpcrRoundUp, 0},
};
#else
struct FloatControl {
  unsigned sse;         // MXCSR
  uint16_t x87;         // the x87 control word
  uint16_t x87_status;  // the x87 status word: exception flags, condition codes

  bool operator==(const FloatControl& other) const {
    return sse == other.sse && x87 == other.x87 && x87_status == other.x87_status;
  }
};

// The x87 environment as FNSTENV writes it in 32-bit protected mode (the
// same layout in 64-bit mode without a REX prefix).
struct X87Environment {
  uint32_t control;
  uint32_t status;
  uint32_t rest[5];
};

FloatControl ReadFloatControl() {
  FloatControl control{_mm_getcsr(), 0, 0};
  __asm__ volatile("fnstcw %0" : "=m"(control.x87));
  __asm__ volatile("fnstsw %0" : "=m"(control.x87_status));
  return control;
}

void SetFloatControl(const FloatControl& control) {
  _mm_setcsr(control.sse);
  X87Environment environment;
  __asm__ volatile("fnstenv %0" : "=m"(environment));
  environment.control = (environment.control & 0xFFFF0000u) | control.x87;
  environment.status = (environment.status & 0xFFFF0000u) | control.x87_status;
  __asm__ volatile("fldenv %0" : : "m"(environment));
}

std::ostream& operator<<(std::ostream& out, const FloatControl& control) {
  return out << std::hex << "MXCSR 0x" << control.sse << ", x87 control 0x" << control.x87 << ", x87 status 0x"
             << control.x87_status << std::dec;
}

// Callers' states: the defaults; rounding toward zero with 53-bit x87
// precision (as on Windows) and no flag set; rounding down with every
// exception flag already set in both units; flush-to-zero and
// denormals-are-zero already on, rounding up; then the x87 rounding alone
// toward zero, up and down, with the x87 precision flag already set or not.
const FloatControl kCallerStates[] = {
    {0x1F80, 0x037F, 0x0000}, {0x7F80, 0x0E7F, 0x0000}, {0x3FBF, 0x027F, 0x003F}, {0xDFC0, 0x0B7F, 0x0000},
    {0x1F80, 0x0F7F, 0x0000}, {0x1F80, 0x0B7F, 0x0020}, {0x1F80, 0x077F, 0x0000},
};
#endif
const FloatControl kDefaultState = kCallerStates[0];

// Checks that `call`, made in the caller state `state`, leaves it as it was.
void ExpectKept(const FloatControl& state, const char* what, const std::function<void()>& call) {
  const FloatControl own = ReadFloatControl();
  SetFloatControl(state);
  call();
  const FloatControl after = ReadFloatControl();
  SetFloatControl(own);
  EXPECT_EQ(after, state) << what;
}

// A library loaded for one test and one instance of its module (closed
// before the library goes).
struct FreshInstance {
  explicit FreshInstance(Library which, int32_t capacity) {
    std::string error;
    library = orvex::ModuleLibrary::Load(LibraryPath(which), error);
    EXPECT_NE(library, nullptr) << error;
    if (library) instance = RecordRig::Create(*library, -1, capacity);
    EXPECT_NE(instance, nullptr);
  }
  std::unique_ptr<orvex::ModuleLibrary> library;
  std::unique_ptr<RecordRig> instance;
};

// Renders `blocks` blocks of noise through a fresh instance, every call made
// in the caller state `state` and checked to keep it; the outputs one after
// the other. `set_controls` gives the controls their values.
std::vector<float> Render(Library which, const FloatControl& state, int blocks,
                          const std::function<void(RecordRig&)>& set_controls) {
  constexpr int32_t kCapacity = 256;
  FreshInstance fresh(which, kCapacity);
  std::vector<float> rendered;
  if (!fresh.instance) return rendered;
  RecordRig& instance = *fresh.instance;
  ExpectKept(state, "opening", [&] { OpenAt(instance, 48000.0f); });
  ExpectKept(state, "pin events", [&] { set_controls(instance); });
  Noise noise(7);
  for (int block = 0; block < blocks; ++block) {
    instance.StartBlock(0);
    for (int32_t pin : {chorus_pin::kInL, chorus_pin::kInR}) {
      if (instance.generation() != 1) break;
      float* buffer = instance.Buffer(pin);
      for (int32_t i = 0; i < kCapacity; ++i) buffer[i] = noise.Next();
    }
    ExpectKept(state, "processing", [&] {
      instance.Process(100);
      instance.Process(156);
    });
    for (int32_t pin : SampleOutputs(instance)) {
      const float* buffer = instance.Buffer(pin);
      rendered.insert(rendered.end(), buffer, buffer + kCapacity);
    }
  }
  ExpectKept(state, "closing", [&] { instance.Close(); });
  return rendered;
}

class FloatStateTest : public ::testing::TestWithParam<Library> {};

TEST_P(FloatStateTest, EveryCallKeepsTheCallersFloatingPointControl) {
  for (const FloatControl& state : kCallerStates) {
    SCOPED_TRACE(::testing::Message() << state);
    std::string error;
    auto library = orvex::ModuleLibrary::Load(LibraryPath(GetParam()), error);
    ASSERT_NE(library, nullptr) << error;
    std::unique_ptr<RecordRig> instance;
    ExpectKept(state, "creating an instance", [&] { instance = RecordRig::Create(*library, -1, 256); });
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

// The drift draws its random targets (a 64-bit integer converted to float,
// through the x87 unit on 32-bit x86) and the chorus filters and mixes:
// neither output may depend on the rounding the caller left in either unit.
TEST_P(FloatStateTest, OutputsAreTheSameBitsWhateverTheCallersState) {
  const auto expected = Render(GetParam(), kDefaultState, 8, SetWorkingControls);
  ASSERT_FALSE(expected.empty());
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0.0f), static_cast<long>(expected.size()));
  for (const FloatControl& state : kCallerStates) {
    SCOPED_TRACE(::testing::Message() << state);
    EXPECT_EQ(Render(GetParam(), state, 8, SetWorkingControls), expected);
  }
}

// The libraries' own state takes effect inside every call: a subnormal that
// would pass through (the chorus's dry path at gain 1 with nothing wet, the
// drift's target at a subnormal depth) comes out as zero, for a caller with
// subnormals on (the default state) as for one without.
TEST_P(FloatStateTest, SubnormalsInsideAreZero) {
  const float subnormal = 3e-39f;
  ASSERT_EQ(std::fpclassify(subnormal), FP_SUBNORMAL);
  const auto set_controls = [&](RecordRig& instance) {
    SetWorkingControls(instance);
    if (instance.generation() == 2) {
      SetSample(instance, drift_pin::kDepth, subnormal);
      return;
    }
    SetSample(instance, chorus_pin::kDry, 1.0f);
    SetSample(instance, chorus_pin::kWet, 0.0f);
  };
  for (const FloatControl& state : {kCallerStates[0], kCallerStates[1]}) {
    SCOPED_TRACE(::testing::Message() << state);
    constexpr int32_t kCapacity = 256;
    FreshInstance fresh(GetParam(), kCapacity);
    ASSERT_NE(fresh.instance, nullptr);
    RecordRig& instance = *fresh.instance;
    ExpectKept(state, "opening", [&] { OpenAt(instance, 48000.0f); });
    ExpectKept(state, "pin events", [&] { set_controls(instance); });
    int64_t nonzero = 0;
    for (int block = 0; block < 20; ++block) {
      instance.StartBlock(0);
      if (instance.generation() == 1) {
        for (int32_t pin : {chorus_pin::kInL, chorus_pin::kInR}) {
          float* buffer = instance.Buffer(pin);
          for (int32_t i = 0; i < kCapacity; ++i) buffer[i] = i % 2 ? subnormal : -subnormal;
        }
      }
      ExpectKept(state, "processing", [&] { instance.Process(kCapacity); });
      for (int32_t pin : SampleOutputs(instance)) {
        const float* buffer = instance.Buffer(pin);
        nonzero += std::count_if(buffer, buffer + kCapacity, [](float sample) { return sample != 0.0f; });
      }
    }
    EXPECT_EQ(nonzero, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, FloatStateTest, ::testing::Values(Library::kDrift, Library::kChorus),
                         [](const ::testing::TestParamInfo<Library>& info) {
                           return LibraryName(info.param);
                         });

}  // namespace
}  // namespace oxtest
