// The bridge in the process environment a host leaves it: a host that has
// called setlocale with a comma-decimal locale (as Qt-based hosts do), before
// instantiating or between runs, and a host that rounds otherwise than to
// nearest or flushes subnormals. Both plug-ins instantiate and render the
// same bits as for a host in the C locale and the default floating-point
// state, and every entry gives the host its floating-point state back.
//
// Each render loads the bridge anew, and with it the module library, so that
// the drift's random sequence starts from its beginning every time.
#include <gtest/gtest.h>
#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cfenv>
#include <clocale>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/module_host.h"
#include "host/module_library.h"
#include "lv2/port_layout.h"
#include "tests/lv2/lv2_driver.h"
#include "tests/robustness/arm64_float_registers.h"

namespace {

constexpr double kRate = 44100.0;
constexpr uint32_t kRun = 300;
const char kCommaLocale[] = "de_DE.UTF-8";

#if defined(__aarch64__)
// The floating-point state a host sees: FPCR and FPSR.
struct FloatState {
  uint64_t control;
  uint64_t status;
  bool operator==(const FloatState& other) const {
    return control == other.control && status == other.status;
  }
};

FloatState ReadFloatState() { return {oxtest::ReadFpcr(), oxtest::ReadFpsr()}; }

std::ostream& operator<<(std::ostream& out, const FloatState& state) {
  return out << std::hex << "FPCR 0x" << state.control << ", FPSR 0x" << state.status << std::dec;
}

void TurnOnFlushToZero() { oxtest::WriteFpcr(oxtest::ReadFpcr() | oxtest::kFpcrFlushToZero); }
void ResetFloatState() {
  oxtest::WriteFpcr(0);
  oxtest::WriteFpsr(0);
}

#else
// The floating-point state a host sees: MXCSR and the x87 control and
// status words.
struct FloatState {
  unsigned sse;
  uint16_t x87_control;
  uint16_t x87_status;
  bool operator==(const FloatState& other) const {
    return sse == other.sse && x87_control == other.x87_control && x87_status == other.x87_status;
  }
};

FloatState ReadFloatState() {
  FloatState state{_mm_getcsr(), 0, 0};
  __asm__ volatile("fnstcw %0" : "=m"(state.x87_control));
  __asm__ volatile("fnstsw %0" : "=m"(state.x87_status));
  return state;
}

std::ostream& operator<<(std::ostream& out, const FloatState& state) {
  return out << std::hex << "MXCSR 0x" << state.sse << ", x87 control 0x" << state.x87_control
             << ", x87 status 0x" << state.x87_status << std::dec;
}

void TurnOnFlushToZero() { _mm_setcsr(_mm_getcsr() | 0x8040u); }
void ResetFloatState() { _mm_setcsr(0x1F80); }

#endif

// What a host does around the entries: `before` sets its state before
// instantiating (and `between` after the first runs, then the instance is
// deactivated and activated again); each entry is checked to return the
// floating-point state it was called in.
struct HostEnvironment {
  std::function<void()> before = [] {};
  std::function<void()> between = [] {};
};

struct Case {
  const char* uri;
  const char* library;
  std::map<std::string, float> controls;  // by port symbol, in the ports' units
};

// Controls whose module values need rounding: a tenth of 6.5, 3.3 or 0.71
// is no float, and the defaults "0.68" and "0.33" are read from text.
const Case kCases[] = {
    {"urn:orvex:chorus", OX_CHORUS_LIBRARY, {{"wet", 6.5f}, {"maxdelay1_ms", 3.3f}, {"rate2_hz", 0.71f}}},
    {"urn:orvex:drift",
     OX_DRIFT_LIBRARY,
     {{"active", 1.0f}, {"analogue_drift_depth", 3.3f}, {"update_output_rate", 1.0f}}},
};

std::vector<oxlv2::Port> PortsOf(const char* library_path) {
  std::string error;
  auto library = orvex::ModuleLibrary::Load(library_path, error);
  auto host = library ? orvex::ModuleHost::Load(*library, error) : nullptr;
  EXPECT_TRUE(host) << error;
  return host ? oxlv2::LayOutPorts(host->description()) : std::vector<oxlv2::Port>();
}

// Instantiates, runs 24 runs of noise (deactivated and activated again after
// the 8th) and cleans up; the outputs one after the other.
std::vector<float> Render(const Case& c, const HostEnvironment& environment) {
  const std::vector<oxlv2::Port> ports = PortsOf(c.library);
  std::vector<float> controls(ports.size());
  std::vector<std::vector<float>> inputs, outputs;
  for (const oxlv2::Port& port : ports) {
    controls[port.index] = static_cast<float>(port.default_value);
    auto setting = c.controls.find(port.symbol);
    if (setting != c.controls.end()) controls[port.index] = setting->second;
    if (port.kind == oxlv2::PortKind::kAudioInput) inputs.emplace_back(kRun);
    if (port.kind == oxlv2::PortKind::kAudioOutput) outputs.emplace_back(kRun);
  }
  oxtest::BridgeBinary binary(OX_LV2_BUNDLE);
  const LV2_Descriptor* descriptor = binary.Find(c.uri);
  if (!descriptor) {
    ADD_FAILURE() << "no plug-in " << c.uri;
    return {};
  }
  const auto kept = [](const char* entry, const std::function<void()>& call) {
    const FloatState state = ReadFloatState();
    call();
    EXPECT_EQ(ReadFloatState(), state) << entry;
  };
  environment.before();
  LV2_Handle handle = nullptr;
  const LV2_Feature* none[] = {nullptr};
  kept("instantiate", [&] { handle = descriptor->instantiate(descriptor, kRate, binary.bundle().c_str(), none); });
  if (!handle) {
    ADD_FAILURE() << c.uri << " did not instantiate";
    return {};
  }
  std::size_t audio_in = 0, audio_out = 0;
  for (const oxlv2::Port& port : ports) {
    void* data = port.kind == oxlv2::PortKind::kAudioInput    ? inputs[audio_in++].data()
                 : port.kind == oxlv2::PortKind::kAudioOutput ? outputs[audio_out++].data()
                                                              : static_cast<void*>(&controls[port.index]);
    descriptor->connect_port(handle, port.index, data);
  }
  kept("activate", [&] { descriptor->activate(handle); });
  std::vector<float> rendered;
  uint32_t noise = 12345;
  for (int run = 0; run < 24; ++run) {
    if (run == 8) {
      environment.between();
      kept("deactivate", [&] { descriptor->deactivate(handle); });
      kept("activate", [&] { descriptor->activate(handle); });
    }
    for (auto& input : inputs) {
      for (float& sample : input) {
        noise = noise * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<int32_t>(noise) >> 8) * 0x1p-24f;
      }
    }
    kept("run", [&] { descriptor->run(handle, kRun); });
    for (const auto& output : outputs) rendered.insert(rendered.end(), output.begin(), output.end());
  }
  kept("deactivate", [&] { descriptor->deactivate(handle); });
  kept("cleanup", [&] { descriptor->cleanup(handle); });
  return rendered;
}

bool HasCommaLocale() {
  locale_t probe = newlocale(LC_ALL_MASK, kCommaLocale, static_cast<locale_t>(0));
  if (!probe) return false;
  freelocale(probe);
  return true;
}

class BridgeEnvironmentTest : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    std::fesetenv(FE_DFL_ENV);
    ResetFloatState();
  }
};

TEST_P(BridgeEnvironmentTest, ACommaDecimalLocaleBeforeOrAfterInstantiatingChangesNothing) {
  if (!HasCommaLocale()) GTEST_SKIP() << "the locale " << kCommaLocale << " is not installed (scripts/setup.sh makes it)";
  const auto expected = Render(GetParam(), {});
  ASSERT_FALSE(expected.empty());
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0.0f), static_cast<long>(expected.size()));
  const auto comma = [] { ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr); };
  HostEnvironment before;
  before.before = comma;
  EXPECT_EQ(Render(GetParam(), before), expected) << "locale set before instantiate";
  std::setlocale(LC_ALL, "C");
  HostEnvironment between;
  between.between = comma;
  EXPECT_EQ(Render(GetParam(), between), expected) << "locale set between runs";
}

TEST_P(BridgeEnvironmentTest, AHostsRoundingAndFlushToZeroChangeNothing) {
  const auto expected = Render(GetParam(), {});
  ASSERT_FALSE(expected.empty());
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0.0f), static_cast<long>(expected.size()));
  for (int rounding : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(rounding);
    for (bool flush : {false, true}) {
      HostEnvironment host;
      host.before = [&] {
        ASSERT_EQ(std::fesetround(rounding), 0);
        if (flush) TurnOnFlushToZero();
      };
      EXPECT_EQ(Render(GetParam(), host), expected) << (flush ? "flush-to-zero on" : "");
      std::fesetenv(FE_DFL_ENV);
      ResetFloatState();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothPlugins, BridgeEnvironmentTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.uri).substr(10);
                         });

}  // namespace
