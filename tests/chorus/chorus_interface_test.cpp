// The chorus library at its boundary: `main`, the record, the dispatcher's
// answers, the identity, the pin table and the contract checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ox_sdk/contract_reports.h"
#include "tests/chorus/support/chorus_rig.h"
#include "tests/support/contract_report.h"

namespace {

using oxtest::ChorusLibrary;
using oxtest::RecordRig;

// The record's first four bytes must match a fixed signature, its version must be 1, its two
// entries and object must be set, and every reserved field must be zero; zeros holds 15 int32
// values and is the reference for both memcmp comparisons.
TEST(ChorusInterfaceTest, MainFillsTheRecord) {
  RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
  const auto* record = static_cast<const ox1::OXModuleRecord*>(instance.record());
  ASSERT_NE(record, nullptr);
  const auto* bytes = reinterpret_cast<const unsigned char*>(record);
  EXPECT_EQ(bytes[0], 0x7B);
  EXPECT_EQ(bytes[1], 0x50);
  EXPECT_EQ(bytes[2], 0x58);
  EXPECT_EQ(bytes[3], 0x4F);
  EXPECT_EQ(record->version, 1);
  EXPECT_NE(record->dispatch_entry, nullptr);
  EXPECT_NE(record->process_entry, nullptr);
  EXPECT_NE(record->object, nullptr);
  const int32_t zeros[15] = {};
  EXPECT_EQ(std::memcmp(record->reserved08, zeros, sizeof record->reserved08), 0);
  EXPECT_EQ(record->reserved14 | record->reserved18 | record->reserved1C | record->reserved24, 0);
  EXPECT_EQ(std::memcmp(record->reserved30, zeros, sizeof record->reserved30), 0);
}

// Each rig calls main on its own, so the records and their objects must differ, and state such as
// the event queue must not be shared between them.
TEST(ChorusInterfaceTest, EachMainCallMakesAnIndependentInstance) {
  RecordRig first(ChorusLibrary(), oxtest::kChorusPins, 64);
  RecordRig second(ChorusLibrary(), oxtest::kChorusPins, 64);
  EXPECT_NE(first.record(), second.record());
  EXPECT_NE(static_cast<ox1::OXModuleRecord*>(first.record())->object,
            static_cast<ox1::OXModuleRecord*>(second.record())->object);
  first.Open();
  // Due at 50 and with no block processed, the event stays queued: the first instance reports a
  // non-empty queue while the second, which got nothing, still answers 1.
  ox1::OXHostEvent event{50, ox1::EV_PIN_STATUS, 0, 0, 0};
  first.Dispatch(ox1::MOD_ADD_EVENT, 0, 0, &event);
  EXPECT_EQ(first.Dispatch(ox1::MOD_QUEUE_EMPTY), 0);
  EXPECT_EQ(second.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

struct OpcodeCase {
  int32_t opcode;
  int32_t answer;
};

// Every opcode in the table must give the same answer before and after MOD_OPEN, including the
// unlisted opcodes 12 and -1, which answer 0.
TEST(ChorusInterfaceTest, OpcodesAnswerBeforeAndAfterOpen) {
  const OpcodeCase cases[] = {
      {ox1::MOD_QUERY_CONSTANT, 1000},
      {ox1::MOD_QUEUE_EMPTY, 1},
      {ox1::MOD_QUERY_4, 0},
      {ox1::MOD_QUERY_5, 0},
      {12, 0},
      {-1, 0},
      {ox1::MOD_RESYNC_CLOCK, 0},
      {ox1::MOD_SET_BLOCK_SIZE, 0},
  };
  RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
  // A writable buffer passed with each opcode, so that any opcode writing through its pointer
  // argument has memory to write to.
  int32_t scratch[8] = {};
  for (bool opened : {false, true}) {
    if (opened) {
      EXPECT_EQ(instance.Dispatch(ox1::MOD_OPEN), 0);
    }
    for (const OpcodeCase& c : cases) {
      EXPECT_EQ(instance.Dispatch(c.opcode, 0, 64, scratch), c.answer)
          << "opcode " << c.opcode << ", opened " << opened;
    }
  }
}

// Processing starts from clock 0 with 64-sample blocks. The event due at 100 lies beyond the first
// block, which covers samples 0 to 63, so the queue stays non-empty after it. It falls inside the
// second block, samples 64 to 127, so only after that block does the queue report empty.
TEST(ChorusInterfaceTest, QueueStateFollowsEvents) {
  oxtest::ChorusRig rig(44100.0f, 64);
  RecordRig& instance = rig.instance;
  EXPECT_EQ(instance.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
  instance.PinEvent(100, oxtest::kSpread, ox1::PS_ONE_CHANGE);
  EXPECT_EQ(instance.Dispatch(ox1::MOD_QUEUE_EMPTY), 0);
  instance.ProcessBlock(0, 64);
  EXPECT_EQ(instance.Dispatch(ox1::MOD_QUEUE_EMPTY), 0) << "due at 100, not yet";
  instance.ProcessBlock(0, 64);
  EXPECT_EQ(instance.Dispatch(ox1::MOD_QUEUE_EMPTY), 1);
}

// Close must answer 1 even when an event is still waiting in the queue.
TEST(ChorusInterfaceTest, CloseIsAnsweredOneByTheEntry) {
  RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
  instance.Open();
  instance.PinEvent(10, oxtest::kSpread, ox1::PS_ONE_CHANGE);
  EXPECT_EQ(instance.Close(), 1);
}

// Filling the record with 0x5A bytes exposes any field the module writes. Only name, id and about
// may change; reserved12, reserved16 and flags must keep the fill. A null record must be refused
// with 0.
TEST(ChorusInterfaceTest, IdentityFillsNameIdAndAboutOnly) {
  RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
  ox1::OXModuleProperties properties;
  std::memset(&properties, 0x5A, sizeof properties);
  ASSERT_EQ(instance.Dispatch(ox1::MOD_GET_MODULE_PROPERTIES, 0, 0, &properties), 1);
  EXPECT_STREQ(properties.name, "Zarn_Chorus 1.3");
  EXPECT_STREQ(properties.id, "Zarn_Chorus 1.3");
  ASSERT_NE(properties.about, nullptr);
  EXPECT_NE(std::string(properties.about).find('\n'), std::string::npos) << "several lines";
  EXPECT_EQ(properties.reserved12, 0x5A5A5A5A);
  EXPECT_EQ(properties.reserved16, 0x5A5A5A5A);
  EXPECT_EQ(properties.flags, 0x5A5A5A5A);
  EXPECT_EQ(instance.Dispatch(ox1::MOD_GET_MODULE_PROPERTIES, 0, 0, nullptr), 0);
}

// The expected description of one pin. A null text field means the pin must report a null pointer
// for it.
struct PinRow {
  const char* name;
  int32_t direction;
  int32_t datatype;
  const char* default_value;
  const char* value_list;
  int32_t flags;
};

// Indexed by pin number, so each row must stay in the same order as the module's pins.
const PinRow kPinTable[oxtest::kChorusPins] = {
    {"In L", ox1::DR_IN, ox1::DT_FSAMPLE, "0", nullptr, 0x200},
    {"In R", ox1::DR_IN, ox1::DT_FSAMPLE, "0", nullptr, 0x200},
    {"Out L", ox1::DR_OUT, ox1::DT_FSAMPLE, nullptr, nullptr, 0},
    {"Out R", ox1::DR_OUT, ox1::DT_FSAMPLE, nullptr, nullptr, 0},
    {"PreDly1(ms)", ox1::DR_IN, ox1::DT_FSAMPLE, "10", "100,0,100,0", 0},
    {"PreDly2(ms)", ox1::DR_IN, ox1::DT_FSAMPLE, "5", "100,0,100,0", 0},
    {"MaxDelay1(ms)", ox1::DR_IN, ox1::DT_FSAMPLE, "4", "100,0,100,0", 0},
    {"MaxDelay2(ms)", ox1::DR_IN, ox1::DT_FSAMPLE, "9", "100,0,100,0", 0},
    {"VoiceMix", ox1::DR_IN, ox1::DT_FSAMPLE, "5", nullptr, 0},
    {"Wet", ox1::DR_IN, ox1::DT_FSAMPLE, "6", nullptr, 0},
    {"Dry", ox1::DR_IN, ox1::DT_FSAMPLE, "8", "10,0,10,0", 0},
    {"Spread", ox1::DR_IN, ox1::DT_FSAMPLE, "10", nullptr, 0},
    {"Rate1(Hz)", ox1::DR_IN, ox1::DT_FSAMPLE, "0.68", "5,0.1,5,0.1", 0},
    {"Rate2(Hz)", ox1::DR_IN, ox1::DT_FSAMPLE, "0.33", "5,0.1,5,0.1", 0},
    {"Rate2(Hz)", ox1::DR_IN, ox1::DT_FSAMPLE, "0.34", "5,0.1,5,0.1", 0},
    {"Mod1Wave", ox1::DR_IN, ox1::DT_ENUM, "0", "Sine,Triangle", 0},
    {"Mod2Wave", ox1::DR_IN, ox1::DT_ENUM, "0", "Sine,Triangle", 0},
    {"Mod3Wave", ox1::DR_IN, ox1::DT_ENUM, "0", "Sine,Triangle", 0},
    {"On|Off", ox1::DR_IN, ox1::DT_ENUM, "0", "ON,OFF", 0},
    {"Modulation Mode", 3, ox1::DT_ENUM, "0", "Internal LFO,External Source", 0},
};

// A null expected value demands a null pointer. Otherwise the strings are compared. The ASSERT
// only leaves this helper on a null pointer, and the test goes on to the next field.
void ExpectText(const char* actual, const char* expected, int32_t pin, const char* field) {
  if (!expected) {
    EXPECT_EQ(actual, nullptr) << "pin " << pin << " " << field;
  } else {
    ASSERT_NE(actual, nullptr) << "pin " << pin << " " << field;
    EXPECT_STREQ(actual, expected) << "pin " << pin << " " << field;
  }
}

// Each of the 20 pins must answer 1 and match its row. Each must also report a non-null variable
// address that differs from those of all lower-numbered pins, which is checked pairwise against
// every earlier one.
TEST(ChorusInterfaceTest, DescribesTheTwentyPins) {
  RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
  const void* variables[oxtest::kChorusPins];
  for (int32_t pin = 0; pin < oxtest::kChorusPins; ++pin) {
    ox1::OXPinProperties properties{};
    ASSERT_EQ(instance.Dispatch(ox1::MOD_GET_PIN_PROPERTIES, pin, 0, &properties), 1) << pin;
    const PinRow& row = kPinTable[pin];
    ExpectText(properties.name, row.name, pin, "name");
    EXPECT_EQ(properties.direction, row.direction) << pin;
    EXPECT_EQ(properties.datatype, row.datatype) << pin;
    ExpectText(properties.default_value, row.default_value, pin, "default");
    ExpectText(properties.value_list, row.value_list, pin, "value list");
    EXPECT_EQ(properties.flags, row.flags) << pin;
    EXPECT_EQ(properties.reserved, 0) << pin;
    variables[pin] = properties.variable_address;
    EXPECT_NE(variables[pin], nullptr) << pin;
    for (int32_t other = 0; other < pin; ++other) EXPECT_NE(variables[other], variables[pin]) << pin;
  }
}

// Indices just past the table, -1 and INT32_MIN must all answer 0. The record, prefilled with
// 0xA5, must stay byte for byte as it was.
TEST(ChorusInterfaceTest, UndescribedPinsAreRefusedWithoutWriting) {
  RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
  for (int32_t index : {20, 21, -1, INT32_MIN}) {
    ox1::OXPinProperties properties;
    std::memset(&properties, 0xA5, sizeof properties);
    ox1::OXPinProperties untouched = properties;
    EXPECT_EQ(instance.Dispatch(ox1::MOD_GET_PIN_PROPERTIES, index, 0, &properties), 0) << index;
    EXPECT_EQ(std::memcmp(&properties, &untouched, sizeof properties), 0) << index;
  }
  // A valid pin index with a null record is refused as well.
  EXPECT_EQ(instance.Dispatch(ox1::MOD_GET_PIN_PROPERTIES, 0, 0, nullptr), 0);
}

// A host's own request fills the record without zeroing it first: fields a
// pin has none of keep what the host put there.
TEST(ChorusInterfaceTest, HostRequestKeepsFieldsThePinDoesNotUse) {
  RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
  static const char kHostText[] = "host";
  ox1::OXPinProperties properties{};
  properties.default_value = kHostText;
  properties.value_list = kHostText;
  properties.flags = 0x40;
  // Out L has no default, value list or flags in the table, so the values the host placed there
  // must survive the request unchanged.
  ASSERT_EQ(instance.Dispatch(ox1::MOD_GET_PIN_PROPERTIES, oxtest::kOutL, 0, &properties), 1);
  EXPECT_EQ(properties.default_value, kHostText);
  EXPECT_EQ(properties.value_list, kHostText);
  EXPECT_EQ(properties.flags, 0x40);
  EXPECT_STREQ(properties.name, "Out L");
}

using ChorusInterfaceDeathTest = ::testing::Test;

// A block of zero samples sent straight to the process entry must stop the process with the
// kBlockHasSamples report, which EXPECT_DEATH matches against the message from ContractReport.
TEST(ChorusInterfaceDeathTest, EmptyBlockBreaksTheContract) {
  EXPECT_DEATH(
      {
        oxtest::ChorusRig rig(44100.0f, 64);
        rig.instance.CallProcessEntry(0, 0);
      },
      oxtest::ContractReport(ox1::contract::kBlockHasSamples));
}

// The third rig argument starts the clock at 500, so an event stamped 499 is already in the past
// when it is queued.
TEST(ChorusInterfaceDeathTest, EventInThePastBreaksTheContract) {
  EXPECT_DEATH(
      {
        oxtest::ChorusRig rig(44100.0f, 64, 500);
        rig.instance.PinEvent(499, oxtest::kSpread, ox1::PS_ONE_CHANGE);
      },
      oxtest::ContractReport(ox1::contract::kEventNotPast));
}

// Open takes the host's clock without moving queued events, so an event
// queued before Open can fall behind the clock.
TEST(ChorusInterfaceDeathTest, EventBehindTheClockBreaksTheContract) {
  // The event is queued for 5 while the clock is still at 0. SkipTo then moves the host clock to
  // 100, and Open adopts that clock, so the first block finds the queued event behind it.
  EXPECT_DEATH(
      {
        RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
        instance.PinEvent(5, oxtest::kSpread, ox1::PS_ONE_CHANGE);
        instance.SkipTo(100);
        instance.Open();
        instance.BindSampleBuffers(oxtest::kChorusPins);
        instance.ProcessBlock(0, 64);
      },
      oxtest::ContractReport(ox1::contract::kNextEventNotPast));
}

// A pin event that falls due before Open has no pin to reach, whichever pin
// it names.
TEST(ChorusInterfaceDeathTest, PinEventBeforeOpenBreaksTheContract) {
  // An in-range sample pin, the On|Off switch and the nonexistent pin 1000 must all fail the same
  // kPinsExist check, because the event falls due in a block processed without any Open.
  for (const int32_t pin : {int32_t{oxtest::kInL}, int32_t{oxtest::kOnOff}, int32_t{1000}}) {
    EXPECT_DEATH(
        {
          RecordRig instance(ChorusLibrary(), oxtest::kChorusPins, 64);
          instance.PinEvent(0, pin, ox1::PS_ONE_CHANGE, 1);
          instance.ProcessBlock(0, 64);
        },
        oxtest::ContractReport(ox1::contract::kPinsExist))
        << "pin " << pin;
  }
}

}  // namespace
