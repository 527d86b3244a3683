/*
 * Tests of OXModule_base run a module through ProbeInstance from framework_probe.h. The instance
 * pairs a ProbeModule, which logs the hooks that ran and their arguments, with a recording host
 * that logs each callback call and serves pin counts, clocks and buffers. Tests send opcodes with
 * Call, events with Deliver and process blocks with RunProcess, then compare those logs. Pins
 * exist only after MOD_OPEN, so the event tests open the module in SetUp and then clear the host
 * log. Death tests expect each contract breach to die printing its ox2::contract report, and the
 * last test ties each report to its exact expression and source line.
 */
#include "ox_sdk2/OXModule_base.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ox_sdk2/contract_reports.h"
#include "tests/ox_sdk2/framework_probe.h"
#include "tests/support/contract_report.h"

namespace {

using probe::Describe;
using probe::ProbeInstance;
using probe::ProbeModule;

// Reads the word by position with memcpy, which needs no alignment and no aliasing rules; it is
// used for the record's leading word.
uint32_t WordAt(const void* record, size_t offset) {
  uint32_t word;
  std::memcpy(&word, static_cast<const char*>(record) + offset, sizeof word);
  return word;
}

TEST(OXModuleBaseTest, ConstructionFillsTheRecord) {
  // The arguments are the pin count the host reports and the descriptions the probe returns.
  ProbeInstance instance(0, {});
  OXModuleRecord* record = instance.module->Record();
  EXPECT_EQ(WordAt(record, 0), 0x4F58507Bu);
  EXPECT_EQ(record->version, 1);
  EXPECT_EQ(record->host_handle, reinterpret_cast<void*>(0x5A5A));
  EXPECT_EQ(record->object, static_cast<OXModule_base*>(instance.module));
  EXPECT_EQ(record->reserved16, 0);
  for (int32_t word : record->reserved32) EXPECT_EQ(word, 0);
  ASSERT_NE(record->dispatch_entry, nullptr);
  ASSERT_NE(record->event_entry, nullptr);
  ASSERT_NE(record->process_entry, nullptr);
  // These are the values stored before any MOD_SET_SAMPLE_RATE or MOD_SET_BLOCK_SIZE arrives.
  EXPECT_EQ(instance.module->SampleRate(), 44100.0f);
  EXPECT_EQ(instance.module->BlockSize(), 1024);
}

TEST(OXModuleBaseTest, UntilAFunctionIsInstalledProcessingDoesNothing) {
  ProbeInstance instance(1, {Describe(DT_FSAMPLE)});
  instance.module->Call(MOD_OPEN);
  instance.host.calls.clear();
  // processed_count keeps its starting -1, which shows ProbeModule::Process never ran and no host
  // call was made.
  instance.module->RunProcess(0, 16);
  EXPECT_TRUE(instance.host.calls.empty());
  EXPECT_EQ(instance.module->processed_count, -1);
}

TEST(OXModuleBaseTest, OpcodesWithoutAnOperationAnswerZeroAndDoNothing) {
  ProbeInstance instance(0, {});
  // None of these opcodes reaches a hook or the host. The list covers gaps between handled opcodes
  // as well as negative and maximal values.
  for (int32_t opcode : {4, 5, 9, 11, 14, -1, 0x7FFFFFFF}) {
    EXPECT_EQ(instance.module->Call(opcode, 1, 2, reinterpret_cast<void*>(3), 4.0f), 0) << opcode;
  }
  EXPECT_TRUE(instance.module->calls.empty());
  EXPECT_TRUE(instance.host.calls.empty());
}

TEST(OXModuleBaseTest, SampleRateAndBlockSizeAreStoredUnchecked) {
  ProbeInstance instance(0, {});
  // Zero and negative values are kept as given, so any code that reads SampleRate or BlockSize
  // must handle them itself.
  for (float rate : {48000.0f, 0.0f, -3.5f}) {
    EXPECT_EQ(instance.module->Call(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, rate), 0);
    EXPECT_EQ(instance.module->SampleRate(), rate);
  }
  for (int32_t size : {64, 0, -7}) {
    EXPECT_EQ(instance.module->Call(MOD_SET_BLOCK_SIZE, 0, size), 0);
    EXPECT_EQ(instance.module->BlockSize(), size);
  }
}

TEST(OXModuleBaseTest, NotifyCountsOnlyPositiveIndexes) {
  struct Case {
    int32_t index;
    std::vector<std::string> calls;
  };
  // Index 0 and index -2 reach only OnNotify. Index 3 also reaches OnNotifyCount, which gets 3 as
  // its argument.
  for (const Case& c : {Case{0, {"OnNotify"}}, Case{3, {"OnNotify", "OnNotifyCount"}}, Case{-2, {"OnNotify"}}}) {
    ProbeInstance instance(0, {});
    EXPECT_EQ(instance.module->Call(MOD_NOTIFY, c.index), 0);
    EXPECT_EQ(instance.module->calls, c.calls) << c.index;
    if (c.index > 0) {
      EXPECT_EQ(instance.module->arguments, std::vector<intptr_t>{c.index});
    }
  }
}

TEST(OXModuleBaseTest, RequestPassesValueIndexAndPointerInThatOrder) {
  ProbeInstance instance(0, {});
  EXPECT_EQ(instance.module->Call(MOD_REQUEST, 9, 7, reinterpret_cast<void*>(0x1234)), 0);
  EXPECT_EQ(instance.module->calls, std::vector<std::string>{"OnRequest"});
  // The hook gets 7, 9, 0x1234: the value comes before the index, the reverse of Call's order.
  EXPECT_EQ(instance.module->arguments, (std::vector<intptr_t>{7, 9, 0x1234}));
}

// Both instances answer the same pointer, and after b asks, the record describes b's entry, not
// a's. A caller must therefore read the record before another instance asks for it.
TEST(OXModuleBaseTest, ProcessInfoIsOneSharedRecordDescribingTheLastCaller) {
  ProbeInstance a(0, {});
  ProbeInstance b(0, {});
  b.module->SetProcessFunction(OXProcessFunctionOf<ProbeModule, &ProbeModule::Process>());
  const intptr_t first = a.module->Call(MOD_GET_PROCESS_INFO);
  auto* info = reinterpret_cast<OXProcessFunctionInfo*>(first);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->function->code, a.module->Record()->process_entry);
  EXPECT_EQ(b.module->Call(MOD_GET_PROCESS_INFO), first);
  EXPECT_EQ(info->kind, 1);
  EXPECT_EQ(info->size, static_cast<int32_t>(sizeof(OXProcessFunction)));
  // On a 32-bit build the function is three 4-byte words (code, word1 and word2), which makes 12.
  if (sizeof(void*) == 4) {
    EXPECT_EQ(info->size, 12);
  }
  EXPECT_EQ(info->function->code, b.module->Record()->process_entry);
  EXPECT_NE(info->function->code, a.module->Record()->process_entry);
  EXPECT_EQ(info->reserved, 0);
}

TEST(OXModuleBaseTest, CloseRunsCloseThenDestroysTheInstance) {
  ProbeInstance instance(0, {});
  std::vector<std::string> lifecycle;
  instance.module->lifecycle = &lifecycle;
  // Close answers 1, and the lifecycle log shows the module's Close ran before its destructor.
  EXPECT_EQ(instance.Close(), 1);
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"Close", "destroyed"}));
}

TEST(OXModuleBaseTest, PinPropertiesAnswerWhetherAPinWasDescribed) {
  int32_t variable = 0;
  // IO_PATCH_STORE together with IO_PRIVATE is allowed, so this description passes the patch-store
  // check.
  ProbeInstance instance(0, {Describe(DT_INT, &variable, IO_PATCH_STORE | IO_PRIVATE)});
  OXPinProperties properties;
  std::memset(&properties, 0, sizeof properties);
  EXPECT_EQ(instance.module->Call(MOD_GET_PIN_PROPERTIES, 0, 0, &properties), 1);
  EXPECT_EQ(properties.variable_address, &variable);
  EXPECT_EQ(properties.datatype, DT_INT);

  // Index 1 is past the single description and -1 is before it. Both answer 0 and leave the zeroed
  // record untouched byte for byte, while a null record answers 0.
  OXPinProperties untouched;
  std::memset(&untouched, 0, sizeof untouched);
  for (int32_t index : {1, -1}) {
    EXPECT_EQ(instance.module->Call(MOD_GET_PIN_PROPERTIES, index, 0, &untouched), 0);
    const OXPinProperties zero = {};
    EXPECT_EQ(std::memcmp(&untouched, &zero, sizeof zero), 0);
  }
  EXPECT_EQ(instance.module->Call(MOD_GET_PIN_PROPERTIES, 0, 0, nullptr), 0) << "no record to fill";
}

TEST(OXModuleBaseTest, PatchStoreIsAllowedOnOutputsPrivateAndGuiPins) {
  // The four allowed forms are an output, a private pin, a GUI-communication pin and a pin without
  // IO_PATCH_STORE; each answers 1.
  for (OXPinProperties allowed :
       {Describe(DT_INT, nullptr, IO_PATCH_STORE, DR_OUT), Describe(DT_INT, nullptr, IO_PATCH_STORE | IO_PRIVATE),
        Describe(DT_INT, nullptr, IO_PATCH_STORE | IO_UI_COMMUNICATION), Describe(DT_INT, nullptr, 0)}) {
    ProbeInstance instance(0, {allowed});
    OXPinProperties properties = {};
    EXPECT_EQ(instance.module->Call(MOD_GET_PIN_PROPERTIES, 0, 0, &properties), 1);
  }
}

TEST(OXModuleBaseDeathTest, PatchStoreOnAPlainInputIsAContractBreach) {
  // With only IO_PATCH_STORE and the default direction of Describe, none of the exceptions
  // applies, so the request dies with kPatchStoreRule.
  ProbeInstance instance(0, {Describe(DT_INT, nullptr, IO_PATCH_STORE)});
  OXPinProperties properties = {};
  EXPECT_DEATH(instance.module->Call(MOD_GET_PIN_PROPERTIES, 0, 0, &properties),
               oxtest::ContractReport(ox2::contract::kPatchStoreRule));
}

// A host that counted no pins has an instance without a pin array: a pin
// event after Open, for any target, asks for a pin that does not exist.
TEST(OXModuleBaseDeathTest, APinEventToAnInstanceWithNoPinsIsAContractBreach) {
  int32_t variable = 0;
  for (intptr_t target : {0, 1, -1}) {
    ProbeInstance instance(0, {Describe(DT_INT, &variable)});
    instance.module->Call(MOD_OPEN);
    // The report is given as its expression, file and line; the contract test at the end ties
    // kPinsExist to the same three values.
    EXPECT_DEATH(instance.module->Deliver(0, EV_PIN_STATUS, PS_ONE_CHANGE, target, 1),
                 oxtest::ContractReport("m_pins != 0", "ox_sdk2/OXModule_base", 150))
        << "target " << target;
  }
}

// How one host pin comes out of pin creation.
struct ExpectedPin {
  int32_t datatype;  // -1: left unbound
  int32_t from_description;  // whose variable it takes; -1: a cell of its own
};

// host_count is the number of pins the host reports at open; asked lists description indexes in
// the order the module was asked for them.
struct PinCreationCase {
  const char* what;
  int32_t host_count;
  std::vector<OXPinProperties> descriptions;
  std::vector<ExpectedPin> pins;
  std::vector<int32_t> asked;  // descriptions asked for, in order
};

class PinCreationTest : public ::testing::TestWithParam<int> {};

// The array is at namespace scope so that descriptions rebuilt on each PinCreationCases call point
// to the same addresses the test checks.
int32_t variables[3];

// In "last repeated", indexes 0 to 2 succeed and 3 finds nothing, so 2 is asked again and pins 3
// and 4 repeat its sample type, each with a cell of its own. Without IO_REPEAT_LAST the extra pins
// stay unbound. In "GUI-only skipped", description 0 takes no pin, so pin 0 binds description 1,
// and description 2 still binds because it also carries IO_UI_ALSO_AUDIO.
std::vector<PinCreationCase> PinCreationCases() {
  const OXPinProperties plain0 = Describe(DT_ENUM, &variables[0]);
  const OXPinProperties plain1 = Describe(DT_INT, &variables[1]);
  const OXPinProperties sample2 = Describe(DT_FSAMPLE, &variables[2]);
  const OXPinProperties repeated2 = Describe(DT_FSAMPLE, &variables[2], IO_REPEAT_LAST);
  return {
      {"no pins", 0, {plain0, plain1, sample2}, {}, {0}},
      {"last repeated", 5, {plain0, plain1, repeated2},
       {{DT_ENUM, 0}, {DT_INT, 1}, {DT_FSAMPLE, 2}, {DT_FSAMPLE, -1}, {DT_FSAMPLE, -1}}, {0, 1, 2, 3, 2}},
      {"extra pins unbound", 5, {plain0, plain1, sample2},
       {{DT_ENUM, 0}, {DT_INT, 1}, {DT_FSAMPLE, 2}, {-1, -1}, {-1, -1}}, {0, 1, 2, 3, 2}},
      {"more descriptions than pins", 2, {plain0, plain1, sample2}, {{DT_ENUM, 0}, {DT_INT, 1}}, {0, 1, 2, 1}},
      {"GUI-only skipped", 2,
       {Describe(DT_ENUM, &variables[0], IO_UI_COMMUNICATION), plain1,
        Describe(DT_FSAMPLE, &variables[2], IO_UI_COMMUNICATION | IO_UI_ALSO_AUDIO)},
       {{DT_INT, 1}, {DT_FSAMPLE, 2}}, {0, 1, 2, 3, 2}},
      {"GUI-only last is not repeated", 3, {plain0, Describe(DT_INT, &variables[1], IO_UI_COMMUNICATION | IO_REPEAT_LAST)},
       {{DT_ENUM, 0}, {-1, -1}, {-1, -1}}, {0, 1, 2, 1}},
  };
}

TEST_P(PinCreationTest, BindsHostPinsToDescriptions) {
  const PinCreationCase c = PinCreationCases()[GetParam()];
  SCOPED_TRACE(c.what);
  ProbeInstance instance(c.host_count, c.descriptions);
  EXPECT_EQ(instance.module->Call(MOD_OPEN), 0);
  EXPECT_EQ(instance.module->asked_descriptions, c.asked);
  ASSERT_EQ(instance.module->PinCount(), static_cast<int32_t>(c.pins.size()));
  std::vector<int32_t> buffers_asked;
  // Holds the index of every HC_PIN_BUFFER call, to compare with the pins that had to take a
  // buffer of their own.
  for (const probe::HostCall& call : instance.host.CallsWithOpcode(HC_PIN_BUFFER)) buffers_asked.push_back(call.index);
  std::vector<int32_t> own_buffers;
  for (int32_t number = 0; number < static_cast<int32_t>(c.pins.size()); ++number) {
    const ExpectedPin& expected = c.pins[number];
    OXPin* pin = instance.module->GetPin(number);
    // An unbound pin has no variable, and nothing else about it is defined to check.
    if (expected.datatype < 0) {
      EXPECT_FALSE(pin->IsBound()) << number;
      EXPECT_EQ(pin->Variable(), nullptr) << number;
      continue;
    }
    EXPECT_TRUE(pin->IsBound()) << number;
    EXPECT_EQ(pin->Index(), number);
    EXPECT_EQ(pin->DataType(), expected.datatype) << number;
    if (expected.from_description >= 0) {
      EXPECT_EQ(pin->Variable(), &variables[expected.from_description]) << number;
    } else {
      own_buffers.push_back(number);
      ASSERT_NE(pin->Variable(), nullptr);
      // A repeated sample pin's cell stores a float pointer, namely the host buffer for that pin's
      // own number.
      EXPECT_EQ(*static_cast<float**>(pin->Variable()), instance.host.buffers[number].data()) << number;
    }
  }
  EXPECT_EQ(buffers_asked, own_buffers) << "each repeat gets a buffer of its own";
}

// One parameter per case; each test builds the list again and picks its case by index.
INSTANTIATE_TEST_SUITE_P(Cases, PinCreationTest, ::testing::Range(0, static_cast<int>(PinCreationCases().size())));

TEST(OXModuleBaseTest, WithoutACallbackThereAreNoPinsAndNoClock) {
  // Built directly with no host callback, the module has no host to ask for a pin count or a
  // clock, so Open leaves it with no pins and the clock reads 0.
  ProbeModule module(nullptr, nullptr, {Describe(DT_INT)});
  module.Open();
  EXPECT_EQ(module.PinCount(), 0);
  EXPECT_EQ(module.SampleClock(), 0);
}

TEST(OXModuleBaseTest, AnUnallocatablePinArrayLeavesTheInstanceWithoutPins) {
  // 0x7FFFFFFF pins cannot be allocated in a 32-bit address space, so the allocation fails and the
  // instance ends up with 0 pins.
  if (sizeof(void*) != 4) GTEST_SKIP() << "only a 32-bit address space makes this count unallocatable";
  ProbeInstance instance(0, {Describe(DT_INT)});
  instance.host.pin_count = 0x7FFFFFFF;
  instance.module->Call(MOD_OPEN);
  EXPECT_EQ(instance.module->PinCount(), 0);
}

class EventTest : public ::testing::Test {
 protected:
  int16_t choice = 0;
  // Pin 0 is a sample pin with no variable, pin 1 is an enum bound to choice, and pin 2 is an int
  // with a cell of its own.
  ProbeInstance instance{3, {Describe(DT_FSAMPLE), Describe(DT_ENUM, &choice), Describe(DT_INT)}};
  void SetUp() override {
    instance.module->Call(MOD_OPEN);
    // Events are delivered at 700 to match this clock, as the check e->time_stamp == SampleClock()
    // requires.
    instance.host.sample_clock = 700;
    instance.host.calls.clear();
  }
};

TEST_F(EventTest, PinStatusReachesThePinAndTheModule) {
  instance.module->Deliver(700, EV_PIN_STATUS, PS_ONE_CHANGE, 1);
  instance.module->Deliver(700, EV_PIN_STATUS, PS_STREAMING, 2);
  EXPECT_EQ(instance.module->seen_pin, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(instance.module->seen_status, (std::vector<int32_t>{PS_ONE_CHANGE, PS_STREAMING}));
  // The module sees PS_ONE_CHANGE, and after that the pin falls back to PS_STATIC; PS_STREAMING
  // stays.
  EXPECT_EQ(instance.module->GetPin(1)->Status(), PS_STATIC) << "a one-time change reverts";
  EXPECT_EQ(instance.module->GetPin(2)->Status(), PS_STREAMING);
}

TEST_F(EventTest, TargetsThatAreNoPinNumberAreIgnored) {
  // With three pins, 3 is one past the last, so all three targets are dropped before they reach
  // the module.
  for (intptr_t target : {intptr_t{3}, intptr_t{-1}, intptr_t{1000000}}) {
    instance.module->Deliver(700, EV_PIN_STATUS, PS_ONE_CHANGE, target);
  }
  EXPECT_TRUE(instance.module->seen_pin.empty());
}

TEST_F(EventTest, DataEventsPassTheLow16BitsOfTheSecondValue) {
  // The time stamp comes first, -5 passes whole, and of 0x1234ABCD only the low 16 bits 0xABCD
  // remain.
  instance.module->Deliver(700, EV_DATA, -5, 0, 0x1234ABCD);
  EXPECT_EQ(instance.module->calls, std::vector<std::string>{"OnDataEvent"});
  EXPECT_EQ(instance.module->arguments, (std::vector<intptr_t>{700, -5, 0xABCD}));
}

ProbeModule* called_with = nullptr;
// The object pointer is cast back through OXModule_base*, the type in which the event hands it
// over.
void OX_CDECL RememberModule(void* object) {
  called_with = static_cast<ProbeModule*>(static_cast<OXModule_base*>(object));
}

TEST_F(EventTest, ModuleCallsRunTheNamedFunctionOnTheInstance) {
  called_with = nullptr;
  instance.module->Deliver(700, EV_MODULE_CALL, 0, reinterpret_cast<intptr_t>(&RememberModule));
  EXPECT_EQ(called_with, instance.module);
  // A null target runs nothing and does not fail.
  instance.module->Deliver(700, EV_MODULE_CALL, 0, 0);  // names no function: nothing happens
}

TEST_F(EventTest, EventsWithoutAMeaningChangeNothing) {
  // Each of the five deliveries asks the host for its clock only once, for the due-now check,
  // which makes five host calls and nothing else.
  for (int32_t type : {6, 1, 3, 22, -1}) instance.module->Deliver(700, type, PS_ONE_CHANGE, 1, 1);
  EXPECT_TRUE(instance.module->seen_pin.empty());
  EXPECT_TRUE(instance.module->calls.empty());
  EXPECT_EQ(instance.host.calls.size(), 5u) << "only the time-stamp checks asked the host";
}

TEST(OXModuleBaseEventTest, EventsForUnboundPinsGoNoFurther) {
  // Five host pins but two descriptions leave pins 2 to 4 unbound. The status still lands on pin
  // 4, but the module is not told.
  ProbeInstance instance(5, {Describe(DT_INT), Describe(DT_INT)});
  instance.module->Call(MOD_OPEN);
  instance.module->Deliver(0, EV_PIN_STATUS, PS_STREAMING, 4);
  EXPECT_TRUE(instance.module->seen_pin.empty());
  EXPECT_EQ(instance.module->GetPin(4)->Status(), PS_STREAMING);
}

TEST(OXModuleBaseSwitchTest, HostIsToldOnlyOfRealChanges) {
  ProbeInstance instance(0, {});
  ProbeModule* module = instance.module;
  const OXProcessFunction process = OXProcessFunctionOf<ProbeModule, &ProbeModule::Process>();
  auto changes = [&] { return instance.host.CallsWithOpcode(HC_PROCESS_CHANGED).size(); };

  module->SetProcessFunction(process);
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(module->Record()->process_entry, process.code);
  module->SetProcessFunction(process);
  // The comparison covers all three words: the same function raises no HC_PROCESS_CHANGED, while
  // changing only word1 or only word2 counts as a change.
  EXPECT_EQ(changes(), 1u) << "the same function again";

  OXProcessFunction second_word = process;
  second_word.word1 = 1;
  module->SetProcessFunction(second_word);
  EXPECT_EQ(changes(), 2u);
  OXProcessFunction third_word = process;
  third_word.word2 = 1;
  module->SetProcessFunction(third_word);
  EXPECT_EQ(changes(), 3u);
  // The info describes the last function set; third_word was copied from process, so word1 is 0
  // and word2 is 1.
  auto* info = reinterpret_cast<OXProcessFunctionInfo*>(module->Call(MOD_GET_PROCESS_INFO));
  EXPECT_EQ(info->function->word1, 0);
  EXPECT_EQ(info->function->word2, 1);

  // The block offset and count reach ProbeModule::Process unchanged.
  module->RunProcess(5, 11);
  EXPECT_EQ(module->processed_offset, 5);
  EXPECT_EQ(module->processed_count, 11);
}

// Every check prints the report the interface documents for its breach.
TEST(OXModuleBaseContractTest, ReportsAreTheDocumentedOnes) {
  struct Case {
    OxContractReport report;
    const char* expression;
    const char* source;
    int line;
  };
  // Each case pairs a report constant with the text of its check, its source and its line, so
  // rewording a check or moving it in its source makes this test fail.
  const Case cases[] = {
      {ox2::contract::kPatchStoreRule,
       "(((OXPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || (((OXPinProperties*)ptr)->flags & "
       "IO_PRIVATE) != 0 || ((OXPinProperties*)ptr)->direction == DR_OUT || ( ( "
       "(OXPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0",
       "ox_sdk2/OXModule_base", 80},
      {ox2::contract::kOpcode7, "false", "ox_sdk2/OXModule_base", 99},
      {ox2::contract::kOpcode10, "false", "ox_sdk2/OXModule_base", 119},
      {ox2::contract::kPinsExist, "m_pins != 0", "ox_sdk2/OXModule_base", 150},
      {ox2::contract::kEventDueNow, "e->time_stamp == SampleClock()", "ox_sdk2/OXModule_base", 276},
      {ox2::contract::kCurrentSampleOfAudioPin, "m_datatype == DT_FSAMPLE", "ox_sdk2/OXPin", 125},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oxtest::AssertionReport(c.report), oxtest::AssertionReport(c.expression, c.source, c.line));
  }
}

}  // namespace
