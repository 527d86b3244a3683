/*
 * Loads module libraries and drives one generation-1 instance through orvex::ModuleBoundary.
 * Construction takes the `main` entry from MainEntry, which keeps each loaded library for the
 * program's life, creates the instance from it, then prepares its HostSide's pins and buffers and
 * turns recording on. The other methods forward to the boundary, while Process also keeps the
 * host's sample and block-start clocks in step with each call.
 */
#include "tests/chorus/support/gen1_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "host/module_library.h"

namespace oxtest {

ox1::OXMainEntry MainEntry(const std::string& path) {
  // The mutex guards the shared map through both load and export, so instances made on several
  // threads load each path once.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<orvex::ModuleLibrary>> libraries;
  std::lock_guard<std::mutex> lock(mutex);
  auto& library = libraries[path];
  std::string error;
  // A failed load leaves the map's entry empty, so a later call for the same path tries again.
  if (!library) library = orvex::ModuleLibrary::Load(path, error);
  if (!library) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  // A missing export is reported as a test failure and null is returned.
  auto entry = reinterpret_cast<ox1::OXMainEntry>(library->Export("main", error));
  if (!entry) ADD_FAILURE() << error;
  return entry;
}

Gen1Instance::Gen1Instance(const std::string& library, int32_t pin_count, int32_t buffer_length) {
  std::string error;
  if (ox1::OXMainEntry entry = MainEntry(library))
    instance_ = orvex::CreateGeneration1Instance(entry, error);
  if (!instance_) {
    ADD_FAILURE() << error;
    // Without an instance no later call could proceed, so the run stops here.
    std::abort();
  }
  // Buffers exist only after Prepare, so it runs before any binding or processing.
  side().Prepare(pin_count, buffer_length);
  side().recording = true;
}

Gen1Instance::~Gen1Instance() = default;

ox1::OXModuleRecord* Gen1Instance::record() const {
  return static_cast<ox1::OXModuleRecord*>(instance_->record());
}

int32_t Gen1Instance::Dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
  return static_cast<int32_t>(instance_->Dispatch(opcode, index, value, ptr, opt));
}

void Gen1Instance::BindAudioBuffers(int32_t described_pins) {
  for (int32_t pin = 0; pin < described_pins; ++pin) {
    orvex::PinDescription description;
    // Pins whose description cannot be read are skipped; only DT_FSAMPLE pins receive a buffer
    // address.
    if (!instance_->ReadPinDescription(pin, description)) continue;
    if (description.datatype == ox1::DT_FSAMPLE)
      orvex::WriteBufferAddress(description.variable_address, Buffer(pin));
  }
}

int32_t Gen1Instance::Close() {
  return static_cast<int32_t>(instance_->Close());
}

void Gen1Instance::AddEvent(uint32_t time_stamp, int32_t type, int32_t value1, int32_t value2,
                            intptr_t target) {
  instance_->SendEvent(static_cast<int32_t>(time_stamp), type, value1, value2, target);
}

void Gen1Instance::PinEvent(uint32_t time_stamp, int32_t pin, int32_t status, int32_t value) {
  instance_->DeliverPinChange(static_cast<int32_t>(time_stamp), pin, nullptr, status, value);
}

void Gen1Instance::Process(int32_t offset, int32_t frames) {
  // Element 0 of the buffers sits `offset` samples before the current clock: at clock 2048 with
  // offset 512 the block starts at 1536.
  side().block_start_clock = side().sample_clock - offset;
  CallProcessEntry(offset, frames);
  // The clock advances only after the entry returns, so the module sees the pre-call clock
  // throughout.
  side().sample_clock += frames;
}

void Gen1Instance::CallProcessEntry(int32_t offset, int32_t frames) {
  instance_->Process(offset, frames);
}

void Gen1Instance::Fill(int32_t pin, float value) {
  // Fills block_size samples, which need not equal the buffer length.
  std::fill_n(Buffer(pin), side().block_size(), value);
}

}  // namespace oxtest
