/*
 * Implements the parts of ModuleBoundary that do not depend on the interface generation. The
 * set-up calls go through Dispatch with the opcodes the static_asserts prove shared, so ox2 values
 * serve generation-1 instances too. Close runs at most once. Pin descriptions are read in index
 * order. Pin values and buffer addresses are written into module variables. A library's exports
 * decide which generation's factory creates the instance.
 */
#include "host/module_boundary.h"

#include <cstring>

namespace orvex {

// The dispatcher opcodes that set an instance up, open and describe it, and
// close it are the same in both generations.
static_assert(int(ox1::MOD_OPEN) == int(ox2::MOD_OPEN), "shared opcodes");
static_assert(int(ox1::MOD_CLOSE) == int(ox2::MOD_CLOSE), "shared opcodes");
static_assert(int(ox1::MOD_SET_SAMPLE_RATE) == int(ox2::MOD_SET_SAMPLE_RATE), "shared opcodes");
static_assert(int(ox1::MOD_SET_BLOCK_SIZE) == int(ox2::MOD_SET_BLOCK_SIZE), "shared opcodes");
static_assert(int(ox1::MOD_GET_PIN_PROPERTIES) == int(ox2::MOD_GET_PIN_PROPERTIES), "shared opcodes");

intptr_t ModuleBoundary::SetSampleRate(float rate) {
  return Dispatch(ox2::MOD_SET_SAMPLE_RATE, 0, 0, nullptr, rate);
}

intptr_t ModuleBoundary::SetBlockSize(int32_t size) {
  return Dispatch(ox2::MOD_SET_BLOCK_SIZE, 0, size, nullptr, 0.0f);
}

intptr_t ModuleBoundary::Open() {
  return Dispatch(ox2::MOD_OPEN, 0, 0, nullptr, 0.0f);
}

intptr_t ModuleBoundary::Close() {
  // closed_ is set before the dispatch so that any later Close returns 0 at once. Closed() runs
  // only after the module's close has answered, so a generation can end its own bookkeeping last.
  if (closed_) return 0;
  closed_ = true;
  const intptr_t answer = Dispatch(ox2::MOD_CLOSE, 0, 0, nullptr, 0.0f);
  Closed();
  return answer;
}

std::vector<PinDescription> ModuleBoundary::ReadPinDescriptions(int32_t most) {
  std::vector<PinDescription> pins;
  // The first refused index ends the list, so descriptions after a gap are never read.
  for (int32_t index = 0; index < most; ++index) {
    PinDescription pin;
    if (!ReadPinDescription(index, pin)) break;
    // This is the description index. ModuleHost's ReadPins later renumbers the pins it keeps.
    pin.number = index;
    pins.push_back(pin);
  }
  return pins;
}

void WritePinVariable(const PinDescription& pin, int32_t value) {
  // A null address means the module named no variable, so nothing is written.
  if (!pin.variable_address) return;
  switch (pin.datatype) {
    case ox2::DT_ENUM: {
      // The value is narrowed to 16 bits, so 70000 is stored as 4464.
      const auto narrow = static_cast<int16_t>(value);
      std::memcpy(pin.variable_address, &narrow, sizeof narrow);
      return;
    }
    case ox2::DT_BOOL: {
      // Any nonzero value, for example -3, is stored as 1.
      const uint8_t flag = value != 0 ? 1 : 0;
      std::memcpy(pin.variable_address, &flag, sizeof flag);
      return;
    }
    case ox2::DT_INT:
      std::memcpy(pin.variable_address, &value, sizeof value);
      return;
    default:
      return;
  }
}

void WriteBufferAddress(void* variable, float* buffer) {
  // memcpy stores the pointer's bytes into the module's variable without needing that variable to
  // be aligned or typed as a pointer.
  if (variable) std::memcpy(variable, &buffer, sizeof buffer);
}

int ExportedGeneration(const ModuleLibrary& library) {
  // Generation 2 is chosen when either export is present, even alongside main. CreateInstance then
  // needs both exports, so a library with only one of them fails with Export's error.
  if (library.HasExport("getModuleProperties") || library.HasExport("makeModule")) return 2;
  return library.HasExport("main") ? 1 : 0;
}

std::unique_ptr<ModuleBoundary> CreateInstance(const ModuleLibrary& library, std::string& error) {
  switch (ExportedGeneration(library)) {
    case 2: {
      void* get_properties = library.Export("getModuleProperties", error);
      if (!get_properties) return nullptr;
      void* make_module = library.Export("makeModule", error);
      if (!make_module) return nullptr;
      return CreateGeneration2Instance(reinterpret_cast<ox2::OXGetModulePropertiesEntry>(get_properties),
                                       reinterpret_cast<ox2::OXMakeModuleEntry>(make_module), error);
    }
    case 1: {
      void* main_entry = library.Export("main", error);
      if (!main_entry) return nullptr;
      return CreateGeneration1Instance(reinterpret_cast<ox1::OXMainEntry>(main_entry), error);
    }
    default:
      error = "'" + library.path() +
              "' is no module library: it exports neither 'main' nor 'getModuleProperties' and 'makeModule'";
      return nullptr;
  }
}

}  // namespace orvex
