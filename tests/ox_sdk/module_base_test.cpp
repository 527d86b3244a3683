// The generation-1 framework through a test-only module built on it: the
// event queue and block splitting, clock re-syncs, pin creation and binding,
// value writes by data type, deferred calls, data events and the contract
// checks that the chorus cannot reach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ox_sdk/contract_reports.h"
#include "ox_sdk/event_pool.h"
#include "tests/ox_sdk/probe/probe_reports.h"
#include "tests/support/contract_report.h"
#include "tests/support/record_rig.h"

namespace {

using oxtest::RecordRig;

const std::string kProbeLibrary = OX_PROBE_LIBRARY;
constexpr int32_t kDescribedPins = 5;
// The indices of the probe's five descriptions, in order. Tests use them as pin numbers, so this
// order has to follow the probe module's descriptions.
enum ProbePin : int32_t { kEnumPin = 0, kBoolPin, kIntPin, kHostValuePin, kAudioPin };

// A probe instance opened and ready for a test. Constructing it tells the module whether to repeat
// its last pin description, sets the starting clock, opens the instance, and drops every host call
// made so far. Trace and Reported therefore show only what a test causes.
class Probe : public RecordRig {
 public:
  explicit Probe(int32_t pin_count = kDescribedPins, bool repeat_last = false, uint32_t clock = 0)
      : RecordRig(kProbeLibrary, pin_count, 128) {
    // The setting goes in through MOD_QUERY_4 before Open, because Open is when pins are made from
    // the descriptions.
    probe::ProbeSettings settings{repeat_last ? 1 : 0};
    Dispatch(ox1::MOD_QUERY_4, 0, 0, &settings);
    // The clock is moved before Open, so the instance starts at that clock;
    // BlockIsSplitAtEventTimes sees its first render at 100.
    SkipTo(clock);
    Open();
    side().calls.clear();
  }

  // The reports of status changes and process calls, as readable lines.
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    for (const orvex::HostCall& call : side().calls) {
      // The probe reports the sample clock in the pointer field. Cutting it to 32 bits prints
      // clocks past 2^31 unsigned, as the wrap tests expect.
      const std::string clock = std::to_string(static_cast<uint32_t>(call.ptr));
      switch (call.opcode) {
        case probe::kStatusSeen:
          lines.push_back("pin " + std::to_string(call.index) + " status " + std::to_string(call.value) +
                          " at " + clock);
          break;
        case probe::kValueSeen:
          lines.push_back("value " + std::to_string(call.value));
          break;
        case probe::kRendered:
          lines.push_back("render " + std::to_string(call.index) + "+" + std::to_string(call.value) + " at " +
                          clock);
          break;
        case probe::kDataSeen:
          lines.push_back("data " + std::to_string(call.index) + " " + std::to_string(call.value) + " at " +
                          clock);
          break;
        default:
          break;
      }
    }
    return lines;
  }

  // A nonzero field_of_index collects each matching report's index, which is a pin number, instead
  // of its value.
  std::vector<int32_t> Reported(int32_t report, int32_t field_of_index = 0) const {
    std::vector<int32_t> values;
    for (const orvex::HostCall& call : side().calls) {
      if (call.opcode == report) values.push_back(field_of_index ? call.index : call.value);
    }
    return values;
  }
};

using Lines = std::vector<std::string>;

// The clock starts at 100, and the 64 frames at buffer offset 5 cover clocks 100 to 163. The event
// at 100 applies before any render, and 10 frames run to 110. Both events at 110 then apply in
// arrival order, and 54 frames run from offset 15. The event at 170 lies past the block.
TEST(ModuleBaseTest, BlockIsSplitAtEventTimes) {
  Probe probe(kDescribedPins, false, 100);
  probe.PinEvent(100, kIntPin, ox1::PS_ONE_CHANGE, 1);
  probe.PinEvent(170, kIntPin, ox1::PS_ONE_CHANGE, 4);
  probe.PinEvent(110, kIntPin, ox1::PS_ONE_CHANGE, 2);
  probe.PinEvent(110, kIntPin, ox1::PS_ONE_CHANGE, 3);
  probe.ProcessBlock(5, 64);
  EXPECT_EQ(probe.Trace(),
            (Lines{"pin 2 status 1 at 100", "value 1", "render 5+10 at 100", "pin 2 status 1 at 110",
                   "value 2", "pin 2 status 1 at 110", "value 3", "render 15+54 at 110"}));
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 0) << "the event at 170 waits";
  probe.side().calls.clear();
  // The next block starts at 164, so 6 frames run before the held event at 170 and 58 after it.
  probe.ProcessBlock(0, 64);
  EXPECT_EQ(probe.Trace(),
            (Lines{"render 0+6 at 164", "pin 2 status 1 at 170", "value 4", "render 6+58 at 170"}));
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

TEST(ModuleBaseTest, EqualTimeStampsApplyInOrderOfArrival) {
  Probe probe;
  // Values 1 and 3 share stamp 10, and values 0, 2 and 4 share stamp 20. The values therefore
  // arrive as 1, 3, 0, 2, 4, and the 32 frames split into 10, 10 and 12.
  const uint32_t stamps[] = {20, 10, 20, 10, 20};
  for (int32_t value = 0; value < 5; ++value) probe.PinEvent(stamps[value], kIntPin, ox1::PS_STATIC, value);
  probe.ProcessBlock(0, 32);
  EXPECT_EQ(probe.Reported(probe::kValueSeen), (std::vector<int32_t>{1, 3, 0, 2, 4}));
  EXPECT_EQ(probe.Reported(probe::kRendered), (std::vector<int32_t>{10, 10, 12}));
}

TEST(ModuleBaseTest, QueueKeepsTimeOrderWhileBlocksDrainIt) {
  Probe probe;
  probe.PinEvent(10, kIntPin, ox1::PS_STATIC, 1);
  probe.PinEvent(20, kIntPin, ox1::PS_STATIC, 2);
  probe.ProcessBlock(0, 15);  // applies 10; 20 stays queued as the last event
  probe.PinEvent(30, kIntPin, ox1::PS_STATIC, 4);
  probe.PinEvent(25, kIntPin, ox1::PS_STATIC, 3);
  probe.ProcessBlock(0, 20);  // applies 20, 25 and 30: the queue is empty again
  probe.PinEvent(40, kIntPin, ox1::PS_STATIC, 6);
  probe.PinEvent(35, kIntPin, ox1::PS_STATIC, 5);
  probe.PinEvent(40, kIntPin, ox1::PS_STATIC, 7);
  probe.ProcessBlock(0, 5);  // applies 35; both events at 40 wait for the next block
  EXPECT_EQ(probe.Reported(probe::kValueSeen), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 0);
  // After 15, 20 and 5 frames the clock is at 40. This one-frame block applies both events stamped
  // 40, 6 before 7 as they arrived.
  probe.ProcessBlock(0, 1);
  EXPECT_EQ(probe.Reported(probe::kValueSeen), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

TEST(ModuleBaseTest, EventAtTheBlockEndOpensTheNextBlock) {
  Probe probe;
  // Stamp 16 is the first clock after the 16-frame block covering 0 to 15. It is held and applied
  // before the next block's first frame.
  probe.PinEvent(16, kIntPin, ox1::PS_STATIC, 9);
  probe.ProcessBlock(0, 16);
  EXPECT_EQ(probe.Trace(), (Lines{"render 0+16 at 0"}));
  probe.side().calls.clear();
  probe.ProcessBlock(0, 16);
  EXPECT_EQ(probe.Trace(), (Lines{"pin 2 status 0 at 16", "value 9", "render 0+16 at 16"}));
}

TEST(ModuleBaseTest, EmptyQueueRendersTheWholeBlockOnce) {
  // A clock above 2^31 with an empty queue gives one render of all 40 frames at buffer offset 3,
  // with the clock printed unsigned.
  Probe probe(kDescribedPins, false, 4000000000u);
  probe.ProcessBlock(3, 40);
  EXPECT_EQ(probe.Trace(), (Lines{"render 3+40 at 4000000000"}));
}

TEST(ModuleBaseTest, ResyncMovesOverdueEventsToTheNewClock) {
  Probe probe;
  // Stamps 12 and 10 fall behind the clock when it jumps to 50. The re-sync makes both due at 50
  // in time order (values 1 then 2), although 12 arrived first. The event at 80 keeps its stamp,
  // so 30 frames run before it and 34 after.
  probe.PinEvent(12, kIntPin, ox1::PS_STATIC, 2);
  probe.PinEvent(10, kIntPin, ox1::PS_STATIC, 1);
  probe.PinEvent(80, kIntPin, ox1::PS_STATIC, 3);
  probe.SkipTo(50);
  EXPECT_EQ(probe.Dispatch(ox1::MOD_RESYNC_CLOCK), 0);
  probe.ProcessBlock(0, 64);
  EXPECT_EQ(probe.Trace(),
            (Lines{"pin 2 status 0 at 50", "value 1", "pin 2 status 0 at 50", "value 2", "render 0+30 at 50",
                   "pin 2 status 0 at 80", "value 3", "render 30+34 at 80"}));
}

// The 32-bit clock wraps within the block: the event due before the wrap and
// the one stamped after it are each applied at their sample, in clock order
// although the later one arrived first; the one at the block's end waits.
TEST(ModuleBaseTest, EventsAroundTheClockWrapApplyAtTheirSamples) {
  // Starting at 0xFFFFFFF0 with 32 frames: 8 frames reach 0xFFFFFFF8, then 12 more cross the wrap
  // to clock 4 (8 before zero plus 4). The last 12 frames end at 16, where the third event waits.
  Probe probe(kDescribedPins, false, 0xFFFFFFF0u);
  probe.PinEvent(4, kIntPin, ox1::PS_STATIC, 2);
  probe.PinEvent(0xFFFFFFF8u, kIntPin, ox1::PS_STATIC, 1);
  probe.PinEvent(16, kIntPin, ox1::PS_STATIC, 3);
  probe.ProcessBlock(0, 32);
  EXPECT_EQ(probe.Trace(),
            (Lines{"render 0+8 at 4294967280", "pin 2 status 0 at 4294967288", "value 1",
                   "render 8+12 at 4294967288", "pin 2 status 0 at 4", "value 2", "render 20+12 at 4"}));
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 0) << "the event at 16 waits";
  probe.side().calls.clear();
  probe.ProcessBlock(0, 8);
  EXPECT_EQ(probe.Trace(), (Lines{"pin 2 status 0 at 16", "value 3", "render 0+8 at 16"}));
}

// A re-sync that carries the clock past the wrap makes the events stamped
// before the wrap due at once.
TEST(ModuleBaseTest, ResyncAcrossTheClockWrapMovesOverdueEvents) {
  // The clock starts 256 samples before the wrap, and SkipTo(8) lands past it. The event at
  // 0xFFFFFFF0 is therefore overdue and applies at 8; then 32 frames run to the event at 40, and
  // 32 more after it.
  Probe probe(kDescribedPins, false, 0xFFFFFF00u);
  probe.PinEvent(0xFFFFFFF0u, kIntPin, ox1::PS_STATIC, 1);
  probe.PinEvent(40, kIntPin, ox1::PS_STATIC, 2);
  probe.SkipTo(8);
  EXPECT_EQ(probe.Dispatch(ox1::MOD_RESYNC_CLOCK), 0);
  probe.ProcessBlock(0, 64);
  EXPECT_EQ(probe.Trace(), (Lines{"pin 2 status 0 at 8", "value 1", "render 0+32 at 8",
                                  "pin 2 status 0 at 40", "value 2", "render 32+32 at 40"}));
}

// One status event sent to a pin, and the value the probe reports the pin stored.
struct ValueCase {
  int32_t pin;
  int32_t value;
  int32_t stored;
};

TEST(ModuleBaseTest, StatusEventsWriteValuesByDataType) {
  // Enum pins keep the low 16 bits as a signed value: 65538 is 0x10002 and stores 2, and 0x18000
  // has low half 0x8000 and stores -32768. Bool pins store 1 for any nonzero value, including 256,
  // whose low byte is zero. Int pins keep all 32 bits.
  const ValueCase cases[] = {
      {kEnumPin, 65538, 2},
      {kEnumPin, 0x18000, -32768},
      {kEnumPin, -1, -1},
      {kBoolPin, 5, 1},
      {kBoolPin, 256, 1},
      {kBoolPin, 0, 0},
      {kIntPin, 123456789, 123456789},
      {kIntPin, -7, -7},
  };
  Probe probe;
  for (const ValueCase& c : cases) probe.PinEvent(0, c.pin, ox1::PS_ONE_CHANGE, c.value);
  probe.ProcessBlock(0, 8);
  std::vector<int32_t> expected;
  for (const ValueCase& c : cases) expected.push_back(c.stored);
  EXPECT_EQ(probe.Reported(probe::kValueSeen), expected);
}

TEST(ModuleBaseTest, HostValuePinsHandTheValueBack) {
  Probe probe;
  // The host-value pin hands its new value back through HC_SET_PIN_VALUE, naming the pin in index.
  // The module still gets exactly one status report, for pin 3.
  probe.PinEvent(0, kHostValuePin, ox1::PS_ONE_CHANGE, 77);
  probe.ProcessBlock(0, 8);
  const auto calls = probe.side().CallsWithOpcode(ox1::HC_SET_PIN_VALUE);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].index, kHostValuePin);
  EXPECT_EQ(calls[0].value, 77);
  EXPECT_EQ(probe.Reported(probe::kStatusSeen, 1), (std::vector<int32_t>{kHostValuePin}));
}

// An audio pin takes no value from an event but its module is still told;
// its current sample is the host buffer's at the event's clock.
TEST(ModuleBaseTest, AudioPinEventsReachTheModuleAndReadTheCurrentSample) {
  // With the clock at 1000, the event at 1012 falls on sample 12 of the block. The event's own
  // value 12345 is not used; the reported value is the float at Buffer(kAudioPin)[12].
  Probe probe(kDescribedPins, false, 1000);
  probe.Buffer(kAudioPin)[12] = 0.625f;
  probe.PinEvent(1012, kAudioPin, ox1::PS_STREAMING, 12345);
  probe.ProcessBlock(0, 32);
  int32_t bits;
  const float sample = 0.625f;
  // The probe reports the sample as its raw float bits in an int32, so the expectation is built
  // the same way with memcpy.
  std::memcpy(&bits, &sample, sizeof bits);
  EXPECT_EQ(probe.Reported(probe::kValueSeen), (std::vector<int32_t>{bits}));
}

TEST(ModuleBaseTest, OneChangeIsSeenOnlyWhileTheModuleIsTold) {
  Probe probe;
  // kStatusSeen gives each event's own status, and kFirstPinStatus gives the status pin 0 holds at
  // that moment. Pin 0 is 1 during its one-change event and 0 at the next event. It becomes 2 once
  // streaming and is still 2 at the last event, so streaming does not fall back.
  probe.PinEvent(0, kEnumPin, ox1::PS_ONE_CHANGE, 1);
  probe.PinEvent(1, kBoolPin, ox1::PS_STATIC, 1);
  probe.PinEvent(2, kEnumPin, ox1::PS_STREAMING, 1);
  probe.PinEvent(3, kBoolPin, ox1::PS_STATIC, 1);
  probe.ProcessBlock(0, 8);
  EXPECT_EQ(probe.Reported(probe::kStatusSeen), (std::vector<int32_t>{1, 0, 2, 0}));
  EXPECT_EQ(probe.Reported(probe::kFirstPinStatus), (std::vector<int32_t>{1, 0, 2, 2}));
}

TEST(ModuleBaseTest, LastDescriptionIsRepeatedWhenItAsks) {
  // Seven host pins with repeat on. Pins 5 and 6 reuse the audio description, so along with pin 4
  // each asks the host for a buffer, and no other pin does.
  oxtest::RecordRig instance(kProbeLibrary, 7, 64);
  probe::ProbeSettings settings{1};
  instance.Dispatch(ox1::MOD_QUERY_4, 0, 0, &settings);
  instance.Open();
  std::vector<int32_t> buffers_asked;
  for (const auto& call : instance.side().CallsWithOpcode(ox1::HC_PIN_BUFFER))
    buffers_asked.push_back(call.index);
  EXPECT_EQ(buffers_asked, (std::vector<int32_t>{4, 5, 6}));

  instance.Buffer(6)[3] = -2.5f;
  // This streaming event is sent without a value. The probe reads sample 3 of pin 6's buffer,
  // typed DT_FSAMPLE like the audio description.
  instance.PinEvent(3, 6, ox1::PS_STREAMING);
  instance.side().calls.clear();
  instance.ProcessBlock(0, 8);
  int32_t bits;
  const float sample = -2.5f;
  std::memcpy(&bits, &sample, sizeof bits);
  std::vector<int32_t> types, values;
  for (const auto& call : instance.side().calls) {
    if (call.opcode == probe::kTypeSeen) types.push_back(call.value);
    if (call.opcode == probe::kValueSeen) values.push_back(call.value);
  }
  EXPECT_EQ(types, (std::vector<int32_t>{ox1::DT_FSAMPLE}));
  EXPECT_EQ(values, (std::vector<int32_t>{bits}));
}

// Pins past the descriptions stay unbound: an event for one changes nothing
// the module could see.
TEST(ModuleBaseTest, UnboundPinsAreHarmless) {
  // With seven host pins and no repeat, only descriptions 0 to 4 are bound, so events for pins 5
  // and 6 produce only the render.
  Probe probe(7, false);
  probe.PinEvent(0, 5, ox1::PS_STREAMING, 3);
  probe.PinEvent(0, 6, ox1::PS_ONE_CHANGE, 3);
  probe.ProcessBlock(0, 8);
  EXPECT_EQ(probe.Trace(), (Lines{"render 0+8 at 0"}));
}

TEST(ModuleBaseTest, EventsForPinsOutsideTheArrayAreIgnored) {
  Probe probe;
  // 5 is one past the last pin, -1 is below the first, and 0x7FFFFFFF is far beyond. Each event
  // leaves the queue without reaching the module.
  for (intptr_t target : {intptr_t{5}, intptr_t{-1}, intptr_t{0x7FFFFFFF}}) {
    probe.SendEvent(0, ox1::EV_PIN_STATUS, ox1::PS_ONE_CHANGE, 1, target);
  }
  probe.ProcessBlock(0, 8);
  EXPECT_EQ(probe.Trace(), (Lines{"render 0+8 at 0"}));
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

struct PinCountCase {
  int32_t host_pins;
  bool repeat_last;
  std::vector<int32_t> asked;
};

TEST(ModuleBaseTest, PinCreationAsksForTheDescriptions) {
  // In every case the last request is one index below the request before it, which is -1 when
  // there are no host pins. Seven host pins with repeat on ask exactly as five do without it.
  const PinCountCase cases[] = {
      {5, false, {0, 1, 2, 3, 4, 5, 4}},
      {3, false, {0, 1, 2, 3, 2}},
      {0, false, {0, -1}},
      {7, true, {0, 1, 2, 3, 4, 5, 4}},
  };
  for (const PinCountCase& c : cases) {
    oxtest::RecordRig instance(kProbeLibrary, c.host_pins, 64);
    probe::ProbeSettings settings{c.repeat_last ? 1 : 0};
    instance.Dispatch(ox1::MOD_QUERY_4, 0, 0, &settings);
    instance.Open();
    std::vector<int32_t> asked;
    for (const auto& call : instance.side().CallsWithOpcode(probe::kAskedForPin)) asked.push_back(call.index);
    EXPECT_EQ(asked, c.asked) << c.host_pins << " host pins";
  }
}

TEST(ModuleBaseTest, DataEventsPassTheLow16BitsOfTheSecondValue) {
  Probe probe;
  // The first value passes whole, and the second only as a signed 16-bit value. 0x12345678 keeps
  // 0x5678, which is 22136, and 0x0000FFFF becomes -1. Each data event also splits the block.
  probe.SendEvent(3, ox1::EV_DATA, 9, 0x12345678, 0);
  probe.SendEvent(5, ox1::EV_DATA, -4, 0x0000FFFF, 0);
  probe.ProcessBlock(0, 8);
  EXPECT_EQ(probe.Trace(), (Lines{"render 0+3 at 0", "data 9 22136 at 3", "render 3+2 at 3",
                                  "data -4 -1 at 5", "render 5+3 at 5"}));
}

// Filled by RecordDeferredCall. It outlives every test, so each test that reads it clears it
// first.
std::vector<intptr_t> deferred_arguments;

extern "C" void OX_CDECL RecordDeferredCall(intptr_t argument) {
  deferred_arguments.push_back(argument);
}

// Builds the call with malloc; passing with_function as false leaves its function null.
ox1::OXDeferredCall* NewCall(intptr_t argument, bool with_function = true) {
  auto* call = static_cast<ox1::OXDeferredCall*>(std::malloc(sizeof(ox1::OXDeferredCall)));
  call->argument = argument;
  call->function = with_function ? &RecordDeferredCall : nullptr;
  return call;
}

TEST(ModuleBaseTest, DeferredCallsRunAtTheirSample) {
  deferred_arguments.clear();
  Probe probe;
  // At stamp 4 there is one real call and one event with a null call pointer; at stamp 6 there is
  // a call without a function. Only 42 is recorded, in the first 5-frame block. The second block,
  // covering 5 to 9, adds nothing, yet the empty queue shows both other events were taken.
  probe.SendEvent(4, ox1::EV_DEFERRED_CALL, 0, 0, reinterpret_cast<intptr_t>(NewCall(42)));
  probe.SendEvent(4, ox1::EV_DEFERRED_CALL, 0, 0, 0);
  probe.SendEvent(6, ox1::EV_DEFERRED_CALL, 0, 0, reinterpret_cast<intptr_t>(NewCall(43, false)));
  probe.ProcessBlock(0, 5);
  EXPECT_EQ(deferred_arguments, (std::vector<intptr_t>{42}));
  probe.ProcessBlock(0, 5);
  EXPECT_EQ(deferred_arguments, (std::vector<intptr_t>{42}));
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

TEST(ModuleBaseTest, EventsOfOtherTypesAreOnlyRemoved) {
  Probe probe;
  // Event types 21 and 6 are not among those handled. Each still splits the block at stamp 2 and
  // leaves the queue, and nothing else happens.
  probe.SendEvent(2, 21, 1, 2, kIntPin);
  probe.SendEvent(2, 6, 1, 2, kIntPin);
  probe.ProcessBlock(0, 8);
  EXPECT_EQ(probe.Trace(), (Lines{"render 0+2 at 0", "render 2+6 at 2"}));
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

// Events never applied go with the instance; a deferred call among them is
// not run.
TEST(ModuleBaseTest, CloseReleasesQueuedEvents) {
  deferred_arguments.clear();
  auto* probe = new Probe;
  // Both events are stamped 100, past every sample processed, so they are still queued at Close.
  probe->SendEvent(100, ox1::EV_DEFERRED_CALL, 0, 0, reinterpret_cast<intptr_t>(NewCall(7)));
  probe->PinEvent(100, kIntPin, ox1::PS_STATIC, 1);
  EXPECT_EQ(probe->Close(), 1);
  delete probe;
  EXPECT_TRUE(deferred_arguments.empty());
}

TEST(ModuleBaseTest, SecondOpenReplacesThePins) {
  Probe probe;
  // The constructor already opened once and cleared the calls, so these requests come only from
  // the second Open and repeat the same sequence. The event that follows shows pin 2 bound again.
  probe.Open();
  std::vector<int32_t> asked;
  for (const auto& call : probe.side().CallsWithOpcode(probe::kAskedForPin)) asked.push_back(call.index);
  EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 4}));
  probe.PinEvent(0, kIntPin, ox1::PS_STATIC, 5);
  probe.side().calls.clear();
  probe.ProcessBlock(0, 4);
  EXPECT_EQ(probe.Trace(), (Lines{"pin 2 status 0 at 0", "value 5", "render 0+4 at 0"}));
}

// Without a host callback the instance sees clock 0 and no pins.
TEST(ModuleBaseTest, WorksWithoutAHostCallback) {
  auto entry = reinterpret_cast<ox1::OXMainEntry>(oxtest::LoadedExport(kProbeLibrary, "main"));
  ASSERT_NE(entry, nullptr);
  // main is called with a null callback. From here on, only the record's own dispatch and process
  // entries drive the instance.
  ox1::OXModuleRecord* record = entry(nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dispatch_entry(record, ox1::MOD_OPEN, 0, 0, nullptr, 0.0f), 0);
  ox1::OXHostEvent event{2, ox1::EV_PIN_STATUS, 1, 1, 0};
  // The event is still taken off the queue, as MOD_QUEUE_EMPTY returning 1 shows, although no pin
  // exists to receive it.
  record->dispatch_entry(record, ox1::MOD_ADD_EVENT, 0, 0, &event, 0.0f);
  record->process_entry(record, 0, 8);
  EXPECT_EQ(record->dispatch_entry(record, ox1::MOD_QUEUE_EMPTY, 0, 0, nullptr, 0.0f), 1);
  EXPECT_EQ(record->dispatch_entry(record, ox1::MOD_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

// The instance keeps events in nodes it reserved when it was made; a queue
// longer than those nodes takes more from the heap, and every event is still
// applied, in order, with the reserved nodes reused for the next queue.
TEST(ModuleBaseTest, QueuesLongerThanTheReservedNodesLoseNoEvent) {
  Probe probe;
  // Events are stamped two per sample (n/2) from the round's starting clock, so a round spans
  // kEvents/2 samples. The 64-frame blocks cover at least that many samples. The second round
  // starts at the clock where the first ended.
  constexpr int32_t kEvents = static_cast<int32_t>(OxEventPool::kCapacity) + 100;
  std::vector<int32_t> expected;
  for (int32_t round = 0; round < 2; ++round) {
    const uint32_t start = probe.clock();
    for (int32_t n = 0; n < kEvents; ++n) {
      probe.PinEvent(start + static_cast<uint32_t>(n / 2), kIntPin, ox1::PS_STATIC, round * kEvents + n);
      expected.push_back(round * kEvents + n);
    }
    for (int32_t n = 0; n < kEvents / 2; n += 64) probe.ProcessBlock(0, 64);
  }
  EXPECT_EQ(probe.Reported(probe::kValueSeen), expected);
  EXPECT_EQ(probe.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

using ModuleBaseDeathTest = ::testing::Test;

TEST(ModuleBaseDeathTest, PinAccessBeforeOpenBreaksTheContract) {
  // MOD_QUERY_5 with a breach code makes the probe break a rule on purpose. Here it touches pins
  // before Open, and the process must die printing the kPinsExist report.
  EXPECT_DEATH(
      {
        RecordRig instance(kProbeLibrary, kDescribedPins, 16);
        int32_t breach = probe::kPinBeforeOpen;
        instance.Dispatch(ox1::MOD_QUERY_5, 0, 0, &breach);
      },
      oxtest::ContractReport(ox1::contract::kPinsExist));
}

TEST(ModuleBaseDeathTest, HandlingAnEventNotDueNowBreaksTheContract) {
  // The probe is opened first, so its pins exist. The breach is handling an event whose stamp is
  // not the current clock, reported as kEventDueNow.
  EXPECT_DEATH(
      {
        Probe probe;
        int32_t breach = probe::kEventNotDueNow;
        probe.Dispatch(ox1::MOD_QUERY_5, 0, 0, &breach);
      },
      oxtest::ContractReport(ox1::contract::kEventDueNow));
}

// Every check prints the report the interface documents for its breach.
TEST(ModuleBaseContractTest, ReportsAreTheDocumentedOnes) {
  // Each report must equal what AssertionReport builds from the expression text, the file
  // ox_sdk/OXModule_base and the line given in its Case.
  struct Case {
    OxContractReport report;
    const char* expression;
    int line;
  };
  const Case cases[] = {
      {ox1::contract::kPinsExist, "m_pins != 0", 133},
      {ox1::contract::kBlockHasSamples, "sampleFrames > 0", 190},
      {ox1::contract::kLastStretchHasSamples, "sampleFrames > 0", 199},
      {ox1::contract::kNextEventNotPast, "next_event->time_stamp >= current_sample_clock", 209},
      {ox1::contract::kEventDueNow, "e->time_stamp == SampleClock()", 242},
      {ox1::contract::kEventNotPast, "p_event->time_stamp >= SampleClock()", 287},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oxtest::AssertionReport(c.report),
              oxtest::AssertionReport(c.expression, "ox_sdk/OXModule_base", c.line));
  }
}

}  // namespace
