/*
 * Two fake modules, one of generation 2 and one of generation 1, are built behind the same entry
 * shapes a module library exports, so host tests can create instances through
 * orvex::CreateGeneration1Instance and CreateGeneration2Instance. Each fake keeps its pin
 * variables, its process calls and its events in its own object. The static `last` points at the
 * newest instance and is cleared when that instance closes. The generation-2 fake asks the host
 * for clocks while it runs and can swap its process entry when an event arrives, which lets tests
 * see when the host takes up the change.
 */
#include "tests/host/fake_modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace oxtest {

// Tests reach the module object the host made through `last`. It is null before any instance is
// made and after that instance receives MOD_CLOSE.
FakeGeneration2* FakeGeneration2::last = nullptr;
FakeGeneration1* FakeGeneration1::last = nullptr;

namespace {

FakeGeneration2& Gen2(void* object) {
  return *static_cast<FakeGeneration2*>(object);
}

// Ask passes the module's own record, so the callback has the record to tell which instance is
// calling.
intptr_t Ask(FakeGeneration2& module, int32_t opcode, int32_t index = 0) {
  return module.callback(&module.record, opcode, index, 0, nullptr, 0.0f);
}

void OX_CDECL Gen2Process(void* object, int32_t offset, int32_t count) {
  FakeGeneration2& module = Gen2(object);
  // Each call stores its offset, its count, the host's sample clock at that moment and whether the
  // quiet path ran. The output is level plus mode at each sample.
  module.calls.push_back({offset, count, static_cast<int32_t>(Ask(module, ox2::HC_SAMPLE_CLOCK)), false});
  for (int32_t i = 0; i < count; ++i) module.out[offset + i] = module.level[offset + i] + module.mode;
}

void OX_CDECL Gen2Quiet(void* object, int32_t offset, int32_t count) {
  FakeGeneration2& module = Gen2(object);
  module.calls.push_back({offset, count, static_cast<int32_t>(Ask(module, ox2::HC_SAMPLE_CLOCK)), true});
  for (int32_t i = 0; i < count; ++i) module.out[offset + i] = 0.0f;
  // The quiet path writes zeros and then asks the host to let the instance sleep.
  Ask(module, ox2::HC_SLEEP);
}

void OX_CDECL Gen2Event(void* object, ox2::OxEvent* event) {
  FakeGeneration2& module = Gen2(object);
  // level is read at the event's place in the block, so an event at clock 90 in a block starting
  // at 64 reads index 26. This needs the clock to fall inside the current block.
  int32_t clock = static_cast<int32_t>(Ask(module, ox2::HC_SAMPLE_CLOCK));
  int32_t start = static_cast<int32_t>(Ask(module, ox2::HC_BLOCK_START_CLOCK, 0));
  // calls.size() at this point counts the process calls made before the event, which shows where
  // in the run the host delivered it.
  module.events.push_back({event->time_stamp, static_cast<int32_t>(event->target), event->value1,
                           event->value2, clock, module.mode, module.level[clock - start],
                           module.calls.size()});
  // Only events aimed at target 1 switch the process entry: mode 7 selects Gen2Quiet and any other
  // mode selects Gen2Process.
  if (event->target == 1) {
    ox2::OXProcessEntry wanted = module.mode == 7 ? Gen2Quiet : Gen2Process;
    // HC_PROCESS_CHANGED is sent only when the entry actually changes, so repeated events with the
    // same mode are not reported again.
    if (module.record.process_entry != wanted) {
      module.record.process_entry = wanted;
      Ask(module, ox2::HC_PROCESS_CHANGED);
    }
  }
}

// A template, so that one helper fills both the generation-1 and the generation-2 pin property
// types, whose fields share these names.
template <typename PinProperties>
void Describe(PinProperties& pin, void* variable, int32_t direction, int32_t datatype, const char* name,
              const char* default_value, const char* list, int32_t flags) {
  pin.variable_address = variable;
  pin.direction = direction;
  pin.datatype = datatype;
  pin.name = name;
  pin.default_value = default_value;
  pin.value_list = list;
  pin.flags = flags;
}

intptr_t OX_CDECL Gen2Dispatch(ox2::OXModuleRecord* record, int32_t opcode, int32_t index, int32_t, void* ptr,
                               float) {
  FakeGeneration2& module = Gen2(record->object);
  auto* pin = static_cast<ox2::OXPinProperties*>(ptr);
  switch (opcode) {
    case ox2::MOD_GET_PIN_PROPERTIES:
      // Pins 0 to 4 are described, and returning 0 for any other index ends the list. The
      // "Quiet=7" entry of Mode gives the value 7 that Gen2Event checks. Panel and Extra have no
      // variable.
      switch (index) {
        case 0:
          Describe(*pin, &module.level, ox2::DR_IN, ox2::DT_FSAMPLE, "Level", "5", nullptr, 0);
          return 1;
        case 1:
          Describe(*pin, nullptr, ox2::DR_IN, ox2::DT_INT, "Panel", "0", nullptr, ox2::IO_UI_COMMUNICATION);
          return 1;
        case 2:
          Describe(*pin, &module.mode, ox2::DR_IN, ox2::DT_ENUM, "Mode", "1", "A,B,Quiet=7", 0);
          return 1;
        case 3:
          Describe(*pin, &module.out, ox2::DR_OUT, ox2::DT_FSAMPLE, "Out", nullptr, nullptr, 0);
          return 1;
        case 4:
          Describe(*pin, nullptr, ox2::DR_IN, ox2::DT_FSAMPLE, "Extra", "0", nullptr, ox2::IO_REPEAT_LAST);
          return 1;
        default:
          return 0;
      }
    // The record lives inside the object, so after this delete neither the record nor `last` may
    // be used; `last` is cleared first.
    case ox2::MOD_CLOSE:
      FakeGeneration2::last = nullptr;
      delete &module;
      return 1;
    default:
      return 0;
  }
}

FakeGeneration1& Gen1(ox1::OXModuleRecord* record) {
  return *static_cast<FakeGeneration1*>(record->object);
}

void OX_CDECL Gen1Process(ox1::OXModuleRecord* record, int32_t offset, int32_t count) {
  FakeGeneration1& module = Gen1(record);
  // Generation 1 process calls never ask the host for a clock, so 0 is stored in the clock field.
  module.calls.push_back({offset, count, 0, false});
  for (int32_t i = 0; i < count; ++i)
    module.out[offset + i] = module.in[offset + i] * module.gain[offset + i];
}

int32_t OX_CDECL Gen1Dispatch(ox1::OXModuleRecord* record, int32_t opcode, int32_t index, int32_t, void* ptr,
                              float) {
  FakeGeneration1& module = Gen1(record);
  switch (opcode) {
    // On open the module records the sample clock and the pin count the host reports through the
    // callback for this record.
    case ox1::MOD_OPEN:
      module.open_clock =
          static_cast<int32_t>(module.callback(record, ox1::HC_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f));
      module.pin_count =
          static_cast<int32_t>(module.callback(record, ox1::HC_PIN_COUNT, 0, 0, nullptr, 0.0f));
      return 0;
    case ox1::MOD_GET_MODULE_PROPERTIES: {
      auto* properties = static_cast<ox1::OXModuleProperties*>(ptr);
      properties->name = "Fake One";
      properties->id = "fake-one";
      properties->about = "records";
      return 1;
    }
    case ox1::MOD_GET_PIN_PROPERTIES: {
      auto* same = static_cast<ox1::OXPinProperties*>(ptr);
      switch (index) {
        case 0:
          Describe(*same, &module.in, ox2::DR_IN, ox2::DT_FSAMPLE, "In", "0", nullptr, ox1::IO_AUDIO_INPUT);
          return 1;
        case 1:
          Describe(*same, &module.gain, ox2::DR_IN, ox2::DT_FSAMPLE, "Gain", "10", nullptr, 0);
          return 1;
        case 2:
          Describe(*same, &module.out, ox2::DR_OUT, ox2::DT_FSAMPLE, "Out", nullptr, nullptr, 0);
          return 1;
        case 3:
          // This pin uses the direction ox1::DR_DIRECTION_3, while the other three use ox2
          // direction constants.
          Describe(*same, &module.unused, ox1::DR_DIRECTION_3, ox2::DT_ENUM, "Switch", "0", "OFF,ON", 0);
          return 1;
        default:
          return 0;
      }
    }
    case ox1::MOD_ADD_EVENT: {
      auto* event = static_cast<ox1::OXHostEvent*>(ptr);
      // Generation 1 events store no clock, mode or level, so those fields are zero.
      module.events.push_back({static_cast<int32_t>(event->time_stamp), static_cast<int32_t>(event->target),
                               event->value1, event->value2, 0, 0, 0.0f, module.calls.size()});
      return 0;
    }
    case ox1::MOD_CLOSE:
      FakeGeneration1::last = nullptr;
      delete &module;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

int32_t OX_CDECL FakeGeneration2Properties(int32_t index, ox2::OXModuleProperties* properties) {
  // Only index 0 is described, and any other index returns 0.
  if (index != 0) return 0;
  properties->name = "Fake Two";
  properties->id = "fake-two";
  properties->about = "line one\nline two";
  properties->flags = 5;
  return 1;
}

void* OX_CDECL FakeGeneration2Make(int32_t index, int32_t subtype, ox2::OXHostCallback callback,
                                   void* handle) {
  // Any other index or subtype gets null. host_handle is set to the handle given, which the
  // generation-2 callback can follow to find its host side.
  if (index != 0 || subtype != ox2::OX_SUBTYPE_AUDIO) return nullptr;
  auto* module = new FakeGeneration2;
  module->callback = callback;
  module->record.magic = OX_RECORD_MAGIC;
  module->record.version = 1;
  module->record.host_handle = handle;
  module->record.object = module;
  module->record.dispatch_entry = Gen2Dispatch;
  module->record.process_entry = Gen2Process;
  module->record.event_entry = Gen2Event;
  FakeGeneration2::last = module;
  return &module->record;
}

// No host handle is stored here, so the host has to know this instance by its record alone.
ox1::OXModuleRecord* OX_CDECL FakeGeneration1Main(ox1::OXHostCallback callback) {
  auto* module = new FakeGeneration1;
  module->callback = callback;
  module->record.magic = OX_RECORD_MAGIC;
  module->record.dispatch_entry = Gen1Dispatch;
  module->record.object = module;
  module->record.version = 1;
  module->record.process_entry = Gen1Process;
  FakeGeneration1::last = module;
  return &module->record;
}

namespace {

// A failed creation fails the current test with the error text, and the empty pointer is still
// returned to the caller.
std::unique_ptr<orvex::ModuleBoundary> Created(std::unique_ptr<orvex::ModuleBoundary> instance,
                                                const std::string& error) {
  EXPECT_TRUE(instance) << error;
  return instance;
}

}  // namespace

std::unique_ptr<orvex::ModuleBoundary> CreateFakeGeneration1() {
  std::string error;
  auto instance = orvex::CreateGeneration1Instance(FakeGeneration1Main, error);
  return Created(std::move(instance), error);
}

std::unique_ptr<orvex::ModuleBoundary> CreateFakeGeneration2() {
  std::string error;
  auto instance = orvex::CreateGeneration2Instance(FakeGeneration2Properties, FakeGeneration2Make, error);
  return Created(std::move(instance), error);
}

}  // namespace oxtest
