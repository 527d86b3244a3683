// Driving a generation-1 instance: everything goes through the record's
// dispatch entry, events included (sent ahead, queued by the module), and the
// process entry takes the record. The record reaches its HostSide through
// the registry, since `main` takes no host handle.
#include "host/description_records.h"
#include "host/module_boundary.h"

namespace orvex {

namespace {

// Adapts a generation-1 record to ModuleBoundary and holds only the record pointer. Its HostSide
// comes from the base class's side().
class Generation1Instance final : public ModuleBoundary {
 public:
  // Only CreateGeneration1Instance makes this class, and it connects a record before returning it,
  // so Close runs with a record set.
  ~Generation1Instance() override { Close(); }

  int generation() const override { return 1; }
  void* record() const override { return record_; }

  // Called once, with the record `main` made.
  void Connect(ox1::OXModuleRecord* record) {
    record_ = record;
    // Registering lets HostCallbackGen1 find this side from the record pointer the module passes
    // back, because `main` received no host handle.
    RegisterInstance(record_, &side());
  }

  intptr_t Dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) override {
    return record_->dispatch_entry(record_, opcode, index, value, ptr, opt);
  }

  bool ReadModuleProperties(ModuleDescription& description, std::string&) override {
    ox1::OXModuleProperties properties{};
    // A zero answer leaves `description` as it was and still reports success, so generation 1 has
    // no refusal case here.
    if (Dispatch(ox1::MOD_GET_MODULE_PROPERTIES, 0, 0, &properties, 0.0f) != 0) {
      ReadModuleRecord(properties, description);
    }
    return true;
  }

  bool ReadPinDescription(int32_t index, PinDescription& pin) override {
    ox1::OXPinProperties properties{};
    // A zero answer is taken to mean there is no pin at this index.
    if (Dispatch(ox1::MOD_GET_PIN_PROPERTIES, index, 0, &properties, 0.0f) == 0) return false;
    ReadPinRecord(index, properties, pin);
    return true;
  }

  bool KeepsPin(int32_t) const override { return true; }

  void DeliverPinChange(int32_t clock, int32_t pin, const PinDescription*, int32_t status,
                        int32_t value) override {
    // The new value travels as the event's second value and the pin number as its target.
    // Generation 1 writes no pin variable here.
    SendEvent(clock, ox1::EV_PIN_STATUS, status, value, pin);
  }

  void SendEvent(int32_t clock, int32_t type, int32_t value1, int32_t value2, intptr_t target) override {
    ox1::OXHostEvent event{static_cast<uint32_t>(clock), type, value1, value2, target};
    // The event is handed to dispatch for the module to queue, with the clock converted to
    // unsigned.
    Dispatch(ox1::MOD_ADD_EVENT, 0, 0, &event, 0.0f);
  }

  void Process(int32_t offset, int32_t count) override { record_->process_entry(record_, offset, count); }

 private:
  // Passing this side means that an entry already reused by a newer instance at the same record
  // address is left alone.
  void Closed() override { UnregisterInstance(record_, &side()); }

  ox1::OXModuleRecord* record_ = nullptr;
};

}  // namespace

std::unique_ptr<ModuleBoundary> CreateGeneration1Instance(ox1::OXMainEntry main_entry, std::string& error) {
  ox1::OXModuleRecord* record = main_entry(HostCallbackGen1);
  if (!record) {
    error = "the module created no instance ('main' answered null)";
    return nullptr;
  }
  // The magic value and both entry pointers are checked before anything calls through the record.
  if (record->magic != OX_RECORD_MAGIC || !record->dispatch_entry || !record->process_entry) {
    error = "'main' answered something that is no module record";
    return nullptr;
  }
  auto instance = std::make_unique<Generation1Instance>();
  instance->Connect(record);
  return instance;
}

}  // namespace orvex
