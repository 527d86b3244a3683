/*
 * Loads module libraries once per path and drives one module instance through its ModuleBoundary,
 * keeping the host side's two clocks in step with each call. Library loads are cached in a
 * mutex-guarded map that lasts until the program ends, and any setup failure ends the program
 * through SetUpFailed. A RecordRig sizes its HostSide when constructed, reads the pin descriptions
 * once on first need, and can point each sample pin's variable at a host buffer. position() is
 * sample_clock minus block_start_clock, so SkipTo, StartBlock and Process must update the two
 * clocks together.
 */
#include "tests/support/record_rig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace oxtest {

namespace {

// No module of ours describes more; a longer list means a broken answer.
constexpr int32_t kMostPins = 256;

// Gives the path constructor something to delegate to; SetUpFailed never returns, so that
// constructor never receives a null instance.
std::unique_ptr<orvex::ModuleBoundary> InstanceOf(const std::string& path) {
  std::string error;
  auto instance = orvex::CreateInstance(LoadedLibrary(path), error);
  if (!instance) SetUpFailed(path + ": " + error);
  return instance;
}

}  // namespace

const orvex::ModuleLibrary& LoadedLibrary(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<orvex::ModuleLibrary>> libraries;
  // The lock is held across the load, so two threads asking for one path load it once; the
  // returned reference stays valid because map nodes never move and no entry is erased.
  std::lock_guard<std::mutex> lock(mutex);
  // operator[] inserts an empty slot for a new path, which the Load below fills.
  auto& library = libraries[path];
  std::string error;
  if (!library) library = orvex::ModuleLibrary::Load(path, error);
  if (!library) SetUpFailed(error);
  return *library;
}

void* LoadedExport(const std::string& path, const std::string& name) {
  std::string error;
  void* entry = LoadedLibrary(path).Export(name, error);
  if (!entry) SetUpFailed(error);
  return entry;
}

void SetUpFailed(const std::string& what) {
  std::fprintf(stderr, "cannot set the module up: %s\n", what.c_str());
  std::exit(1);
}

std::unique_ptr<RecordRig> RecordRig::Create(const orvex::ModuleLibrary& library, int32_t reported_pins,
                                             int32_t capacity) {
  std::string error;
  auto boundary = orvex::CreateInstance(library, error);
  // Unlike the path constructor, a module that makes no instance gives null here rather than
  // ending the program.
  if (!boundary) return nullptr;
  auto instance = std::make_unique<RecordRig>(std::move(boundary), reported_pins, capacity);
  // Binding needs the host side that the constructor prepared, so it comes after construction.
  instance->BindSampleBuffers();
  return instance;
}

RecordRig::RecordRig(const std::string& path, int32_t reported_pins, int32_t capacity)
    : RecordRig(InstanceOf(path), reported_pins, capacity) {
  side().recording = true;
}

RecordRig::RecordRig(std::unique_ptr<orvex::ModuleBoundary> instance, int32_t reported_pins, int32_t capacity)
    : instance_(std::move(instance)) {
  // A negative count reads the descriptions now: a module describing 5 pins gets 5 as the host's
  // answer.
  if (reported_pins < 0) reported_pins = static_cast<int32_t>(described_pins().size());
  side().Prepare(reported_pins, capacity);
}

RecordRig::~RecordRig() {
  Close();
}

const std::vector<orvex::PinDescription>& RecordRig::described_pins() {
  // The flag separates "not read yet" from an empty answer, so a module that describes no pins is
  // not asked again.
  if (!described_read_) {
    described_ = instance_->ReadPinDescriptions(kMostPins);
    described_read_ = true;
  }
  return described_;
}

void RecordRig::Fill(int32_t pin, float value) {
  std::fill_n(Buffer(pin), capacity(), value);
}

void RecordRig::BindSampleBuffers(int32_t most) {
  for (const orvex::PinDescription& pin : described_pins()) {
    // Stops at the first description whose number reaches `most`; descriptions after it are not
    // looked at.
    if (pin.number >= most) break;
    if (pin.datatype != ox2::DT_FSAMPLE || !pin.variable_address) continue;
    float* buffer = Buffer(pin.number);
    // The spare buffer is zero-filled by the trailing (), and the rig owns it, so the address
    // handed to the module stays valid for the rig's life.
    if (!buffer) buffer = spare_buffers_.emplace_back(new float[capacity()]()).get();
    orvex::WriteBufferAddress(pin.variable_address, buffer);
  }
}

intptr_t RecordRig::Dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
  return instance_->Dispatch(opcode, index, value, ptr, opt);
}

intptr_t RecordRig::SetSampleRate(float rate) {
  return Dispatch(ox2::MOD_SET_SAMPLE_RATE, 0, 12345, nullptr, rate);
}

intptr_t RecordRig::SetBlockSize(int32_t size) {
  return Dispatch(ox2::MOD_SET_BLOCK_SIZE, 0, size, nullptr, 99.0f);
}

intptr_t RecordRig::Close() {
  closed_ = true;
  return instance_->Close();
}

void RecordRig::SkipTo(uint32_t clock) {
  // With both clocks equal, position() becomes 0.
  side().sample_clock = static_cast<int32_t>(clock);
  side().block_start_clock = static_cast<int32_t>(clock);
}

void RecordRig::StartBlock(int32_t first) {
  // Unsigned subtraction wraps, so clock 1000 and first 64 give block start 936 and position 64,
  // and clock 10 with first 20 still gives position 20.
  side().block_start_clock = static_cast<int32_t>(clock() - static_cast<uint32_t>(first));
}

void RecordRig::PinEvent(uint32_t clock, int32_t pin, int32_t status, int32_t value) {
  const orvex::PinDescription* description = nullptr;
  // Only generation 2 gets a description; a pin outside the described range, negative ones
  // included, gets null, and the size check reads the descriptions first if needed.
  if (generation() == 2 && pin >= 0 && static_cast<std::size_t>(pin) < described_pins().size())
    description = &described_[pin];
  instance_->DeliverPinChange(static_cast<int32_t>(clock), pin, description, status, value);
}

void RecordRig::SendEvent(uint32_t clock, int32_t type, int32_t value1, int32_t value2, intptr_t target) {
  instance_->SendEvent(static_cast<int32_t>(clock), type, value1, value2, target);
}

void RecordRig::Process(int32_t count) {
  // The call starts at position(), and only then does the clock move: position 64 with count 32
  // takes the clock from 1000 to 1032.
  instance_->Process(position(), count);
  side().sample_clock = static_cast<int32_t>(clock() + static_cast<uint32_t>(count));
}

void RecordRig::ProcessBlock(int32_t first, int32_t count) {
  StartBlock(first);
  Process(count);
}

void RecordRig::ProcessWithinBlock(int32_t offset, int32_t count) {
  // Block start 936 and offset 100 put the clock at 1036 before processing.
  side().sample_clock =
      static_cast<int32_t>(static_cast<uint32_t>(side().block_start_clock) + static_cast<uint32_t>(offset));
  Process(count);
  // With capacity 128, offset 96 and count 32 reach the end, so a block starts at the new clock
  // with position 0.
  if (offset + count >= capacity()) StartBlock(0);
}

}  // namespace oxtest
