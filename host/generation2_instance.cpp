// Driving a generation-2 instance: control through the record's dispatch
// entry, each event through its event entry at the event's own sample clock,
// and processing through the process entry the module last announced. The
// record carries the instance's HostSide as its host handle.
#include "host/description_records.h"
#include "host/module_boundary.h"

namespace orvex {

namespace {

class Generation2Instance final : public ModuleBoundary {
 public:
  explicit Generation2Instance(ox2::OXGetModulePropertiesEntry get_properties)
      : get_properties_(get_properties) {}
  // An instance that never got its record (makeModule refused) has nothing to close.
  ~Generation2Instance() override {
    if (record_) Close();
  }

  int generation() const override { return 2; }
  void* record() const override { return record_; }

  // Called once, with the record `makeModule` made.
  void Connect(ox2::OXModuleRecord* record) {
    record_ = record;
    process_ = record->process_entry;
    process_changes_seen_ = side().process_changes;
  }

  intptr_t Dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) override {
    return record_->dispatch_entry(record_, opcode, index, value, ptr, opt);
  }

  bool ReadModuleProperties(ModuleDescription& description, std::string& error) override {
    ox2::OXModuleProperties properties{};
    if (get_properties_(0, &properties) == 0) {
      error = "'getModuleProperties' refused module type 0";
      return false;
    }
    ReadModuleRecord(properties, description);
    return true;
  }

  bool ReadPinDescription(int32_t index, PinDescription& pin) override {
    ox2::OXPinProperties properties{};
    if (Dispatch(ox2::MOD_GET_PIN_PROPERTIES, index, 0, &properties, 0.0f) == 0) return false;
    ReadPinRecord(index, properties, pin);
    return true;
  }

  // GUI-only descriptions get no pin number on the audio side.
  bool KeepsPin(int32_t flags) const override { return ox2::IsAudioSidePin(flags) != 0; }

  void DeliverPinChange(int32_t clock, int32_t pin, const PinDescription* pin_description, int32_t status,
                        int32_t value) override {
    if (pin_description) WritePinVariable(*pin_description, value);
    SendEvent(clock, ox2::EV_PIN_STATUS, status, 0, pin);
  }

  void SendEvent(int32_t clock, int32_t type, int32_t value1, int32_t value2, intptr_t target) override {
    ox2::OxEvent event{clock, type, value1, value2, target};
    record_->event_entry(record_->object, &event);
  }

  void Process(int32_t offset, int32_t count) override {
    if (side().process_changes != process_changes_seen_) {
      process_changes_seen_ = side().process_changes;
      process_ = record_->process_entry;
    }
    process_(record_->object, offset, count);
  }

 private:
  ox2::OXGetModulePropertiesEntry get_properties_;
  ox2::OXModuleRecord* record_ = nullptr;
  ox2::OXProcessEntry process_ = nullptr;
  int process_changes_seen_ = 0;
};

}  // namespace

std::unique_ptr<ModuleBoundary> CreateGeneration2Instance(ox2::OXGetModulePropertiesEntry get_properties,
                                                          ox2::OXMakeModuleEntry make_module,
                                                          std::string& error) {
  auto instance = std::make_unique<Generation2Instance>(get_properties);
  auto* record = static_cast<ox2::OXModuleRecord*>(
      make_module(0, ox2::OX_SUBTYPE_AUDIO, HostCallbackGen2, &instance->side()));
  if (!record) {
    error = "the module created no instance ('makeModule' answered null)";
    return nullptr;
  }
  if (record->magic != OX_RECORD_MAGIC || !record->dispatch_entry || !record->process_entry ||
      !record->event_entry) {
    error = "'makeModule' answered something that is no module record";
    return nullptr;
  }
  instance->Connect(record);
  return instance;
}

}  // namespace orvex
