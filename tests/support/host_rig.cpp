/*
 * Wraps a loaded module library and a ModuleHost built from it. Each setup step passes an error
 * string to the host call and, on failure, hands that message to SetUpFailed. Pins are found
 * through FindPin, and text values are parsed against the pin's description, so Set and ChangeAt
 * both go through Pin and Value. The full constructor applies starting values and streaming before
 * Open, then fills each streamed input buffer once with noise. Run processes whole blocks of the
 * host's block size.
 */
#include "tests/support/host_rig.h"

#include "tests/support/record_rig.h"

namespace oxtest {

HostRig::HostRig(const std::string& path) {
  std::string error;
  library_ = orvex::ModuleLibrary::Load(path, error);
  // SetUpFailed stops the program, so a failed load never reaches the dereference below.
  if (!library_) SetUpFailed(error);
  host_ = orvex::ModuleHost::Load(*library_, error);
  if (!host_) SetUpFailed(path + ": " + error);
}

HostRig::HostRig(const std::string& path, const PinSettings& settings,
                 const std::vector<std::string>& streamed, float sample_rate, int32_t block_size)
    : HostRig(path) {
  for (const auto& [name, text] : settings) Set(name, text);
  for (const std::string& name : streamed) Stream(name);
  Open(sample_rate, block_size);
  uint32_t noise = 12345;
  for (const std::string& name : streamed) {
    float* buffer = audio().InputBuffer(Pin(name));
    for (int32_t i = 0; i < block_size; ++i) {
      // A linear congruential step. Its state, cast to signed, spans -2^31 to 2^31-1, and scaling
      // by 2^-32 gives samples in [-0.5, 0.5); for example, 0x80000000 becomes -0.5.
      noise = noise * 1664525u + 1013904223u;
      buffer[i] = static_cast<float>(static_cast<int32_t>(noise)) * 0x1p-32f;
    }
  }
}

// The instance ends before its library is unloaded.
HostRig::~HostRig() {
  host_.reset();
}

int32_t HostRig::Pin(const std::string& name) {
  std::string error;
  const orvex::PinDescription* pin = host_->FindPin(name, error);
  if (!pin) SetUpFailed(error);
  return pin->number;
}

orvex::PinValue HostRig::Value(int32_t pin, const std::string& text) {
  std::string error;
  orvex::PinValue value;
  if (!orvex::ParsePinValue(host_->description().pins[pin], text, value, error)) SetUpFailed(error);
  return value;
}

void HostRig::Set(const std::string& name, const std::string& text) {
  std::string error;
  const int32_t pin = Pin(name);
  if (!host_->SetInitialValue(pin, Value(pin, text), error)) SetUpFailed(error);
}

void HostRig::Stream(const std::string& name) {
  std::string error;
  if (!host_->StreamInput(Pin(name), error)) SetUpFailed(error);
}

void HostRig::Open(float sample_rate, int32_t block_size) {
  std::string error;
  if (!host_->Open(sample_rate, block_size, error)) SetUpFailed(error);
}

void HostRig::ChangeAt(int64_t clock, const std::string& name, const std::string& text) {
  std::string error;
  const int32_t pin = Pin(name);
  if (!host_->ScheduleChange(clock, pin, Value(pin, text), error)) SetUpFailed(error);
}

void HostRig::Run(int32_t blocks) {
  for (int32_t block = 0; block < blocks; ++block) host_->audio().ProcessBlock(host_->block_size());
}

}  // namespace oxtest
