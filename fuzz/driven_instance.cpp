/*
 * Drives one module instance through the host library's ModuleBoundary, keeping the host's clock
 * and the buffer position of the next sample, and copying that clock into the HostSide's
 * sample_clock and block_start_clock around each call. Create makes the boundary, has the
 * constructor read up to kMostPins pin descriptions, sizes the host side with Prepare, and only
 * then binds sample buffers, which need the prepared block size. Process moves the clock and the
 * position on by the count processed.
 */
#include "fuzz/driven_instance.h"

#include <string>

namespace oxfuzz {

namespace {

// No module of ours describes more; a longer list means a broken answer.
constexpr int32_t kMostPins = 256;

}  // namespace

std::unique_ptr<DrivenInstance> DrivenInstance::Create(const orvex::ModuleLibrary& library,
                                                       int32_t reported_pins, int32_t capacity) {
  std::string error;
  auto boundary = orvex::CreateInstance(library, error);
  // Null when the library makes no instance; the error text is dropped.
  if (!boundary) return nullptr;
  std::unique_ptr<DrivenInstance> instance(new DrivenInstance(std::move(boundary)));
  const auto described = static_cast<int32_t>(instance->described_.size());
  // A negative count means the host reports exactly as many pins as were described.
  instance->side().Prepare(reported_pins < 0 ? described : reported_pins, capacity);
  instance->BindSampleBuffers();
  return instance;
}

DrivenInstance::DrivenInstance(std::unique_ptr<orvex::ModuleBoundary> instance)
    : instance_(std::move(instance)), described_(instance_->ReadPinDescriptions(kMostPins)) {}

// The host owns a buffer for every sample pin it knows, and tells each
// described sample pin's variable where its buffer is.
void DrivenInstance::BindSampleBuffers() {
  for (const orvex::PinDescription& pin : described_) {
    // Only sample pins that expose a variable get a buffer address.
    if (pin.datatype != ox2::DT_FSAMPLE || !pin.variable_address) continue;
    float* buffer = Buffer(pin.number);
    // A described pin the host does not count has no host buffer, so it gets a zeroed spare of
    // block_size elements, owned here, and its variable is still bound.
    if (!buffer) buffer = spare_buffers_.emplace_back(new float[side().block_size()]()).get();
    orvex::WriteBufferAddress(pin.variable_address, buffer);
  }
}

DrivenInstance::~DrivenInstance() {
  Close();
}

float* DrivenInstance::Buffer(int32_t pin) {
  return side().PinBuffer(pin);
}

intptr_t DrivenInstance::Dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
  return instance_->Dispatch(opcode, index, value, ptr, opt);
}

intptr_t DrivenInstance::SetSampleRate(float rate) {
  return instance_->SetSampleRate(rate);
}

intptr_t DrivenInstance::SetBlockSize(int32_t size) {
  return instance_->SetBlockSize(size);
}

void DrivenInstance::Open() {
  // The module may read the host clock while opening.
  side().sample_clock = static_cast<int32_t>(clock_);
  instance_->Open();
}

void DrivenInstance::Close() {
  closed_ = true;
  instance_->Close();
}

void DrivenInstance::SkipTo(uint32_t clock) {
  clock_ = clock;
  position_ = 0;
  side().block_start_clock = static_cast<int32_t>(clock_);
  side().sample_clock = static_cast<int32_t>(clock_);
}

void DrivenInstance::PinEvent(uint32_t clock, int32_t pin, int32_t status, int32_t value) {
  const bool described = pin >= 0 && static_cast<std::size_t>(pin) < described_.size();
  // Generation 2 handles the event during the call, so the host clock is the current sample
  // whatever clock the caller passes; the contract checks rely on the two differing.
  if (generation() == 2) side().sample_clock = static_cast<int32_t>(clock_);
  // A pin outside the descriptions goes through with no description.
  instance_->DeliverPinChange(static_cast<int32_t>(clock), pin, described ? &described_[pin] : nullptr,
                              status, value);
}

void DrivenInstance::OtherEvent(uint32_t clock, int32_t type, int32_t value1, int32_t value2,
                                intptr_t target) {
  if (generation() == 2) side().sample_clock = static_cast<int32_t>(clock_);
  instance_->SendEvent(static_cast<int32_t>(clock), type, value1, value2, target);
}

void DrivenInstance::StartBlock(int32_t first) {
  position_ = first;
  // The clock of element 0: at clock 100 with first 3 it is 97; the unsigned subtraction wraps
  // when the clock is below first.
  side().block_start_clock = static_cast<int32_t>(clock_ - static_cast<uint32_t>(first));
}

void DrivenInstance::Process(int32_t count) {
  // Set before the call for the module to read during processing, and again after, once the clock
  // has moved on by count.
  side().sample_clock = static_cast<int32_t>(clock_);
  instance_->Process(position_, count);
  clock_ += static_cast<uint32_t>(count);
  position_ += count;
  side().sample_clock = static_cast<int32_t>(clock_);
}

}  // namespace oxfuzz
