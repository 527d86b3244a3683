/*
 * Loads a module library, opens one host instance on it, applies each named pin setting and marks
 * the named pins as streamed, then fills each streamed input buffer once with pseudo-random noise
 * that every later block reuses. Any failure prints the error and ends the program with status 1.
 */
#include "bench/bench_host.h"

#include <cstdio>
#include <cstdlib>

namespace oxbench {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "ox_bench: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

BenchHost::BenchHost(const std::string& path, int32_t block_size, const Settings& settings,
                     const std::vector<std::string>& streamed)
    : block_size_(block_size) {
  std::string error;
  library_ = orvex::ModuleLibrary::Load(path, error);
  if (!library_) Fail(error);
  host_ = orvex::ModuleHost::Load(*library_, error);
  if (!host_) Fail(path + ": " + error);
  for (const auto& [name, text] : settings) {
    const int32_t pin = Pin(name);
    if (!host_->SetInitialValue(pin, Value(pin, text), error)) Fail(error);
  }
  for (const std::string& name : streamed) {
    if (!host_->StreamInput(Pin(name), error)) Fail(error);
  }
  // Settings and streaming are applied first; the noise is written only after Open.
  if (!host_->Open(44100.0f, block_size, error)) Fail(error);
  uint32_t noise = 12345;
  for (const std::string& name : streamed) {
    float* buffer = host_->audio().InputBuffer(Pin(name));
    for (int32_t i = 0; i < block_size; ++i) {
      // Linear congruential step, wrapping modulo 2^32 through unsigned overflow; the fixed seed
      // gives the same noise on every run.
      noise = noise * 1664525u + 1013904223u;
      // As signed, the bits span -2^31 to 2^31-1; scaling by 2^-32 puts samples in [-0.5, 0.5),
      // e.g. 0x80000000 gives -0.5.
      buffer[i] = static_cast<float>(static_cast<int32_t>(noise)) * 0x1p-32f;
    }
  }
}

int32_t BenchHost::Pin(const std::string& name) {
  std::string error;
  const orvex::PinDescription* pin = host_->FindPin(name, error);
  if (!pin) Fail(error);
  return pin->number;
}

orvex::PinValue BenchHost::Value(int32_t pin, const std::string& text) {
  std::string error;
  orvex::PinValue value;
  if (!orvex::ParsePinValue(host_->description().pins[pin], text, value, error)) Fail(error);
  return value;
}

void BenchHost::Run(int32_t blocks) {
  for (int32_t b = 0; b < blocks; ++b) host_->audio().ProcessBlock(block_size_);
}

}  // namespace oxbench
