// The drift library's exports and records, as a host meets them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "ox_sdk2/contract_reports.h"
#include "tests/drift/drift_rig.h"
#include "tests/support/contract_report.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using namespace drifttest;

// Copies four bytes out at a byte offset with memcpy, so the offset need not be aligned for
// uint32_t and a reserved field can be read as a raw word whatever type it is declared with.
uint32_t WordAt(const void* record, size_t offset) {
  uint32_t word;
  std::memcpy(&word, static_cast<const char*>(record) + offset, sizeof word);
  return word;
}

// Splits on '\n' with getline. A trailing newline adds no empty last element, but two newlines in
// a row give an empty string, which the checks for blank lines in the about text depend on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(DriftLibraryTest, PropertiesNameTheModuleType) {
  ox2::OXModuleProperties properties;
  // The 0xA5 fill marks every byte beforehand, so the two reserved words still reading 0xA5A5A5A5
  // afterwards show that getModuleProperties left them unwritten.
  std::memset(&properties, 0xA5, sizeof properties);
  ASSERT_EQ(GetModuleProperties()(0, &properties), 1);
  EXPECT_STREQ(properties.name, "Nuvo_Analogue_Drift");
  EXPECT_STREQ(properties.id, "Analogue_Drift_Emulation_Nuvo2006");
  EXPECT_EQ(properties.flags, 2240);
  EXPECT_EQ(WordAt(&properties, offsetof(ox2::OXModuleProperties, reserved12)), 0xA5A5A5A5u);
  EXPECT_EQ(WordAt(&properties, offsetof(ox2::OXModuleProperties, reserved16)), 0xA5A5A5A5u);

  const std::vector<std::string> lines = Lines(properties.about);
  // Asserting more than nine lines first guarantees that indexes 0 through 8 exist before any of
  // them is read.
  ASSERT_GT(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Analogue Drift Emulation");
  // rfind with start position 0 can only match at the very start, so this tests for a prefix
  // rather than a substring.
  EXPECT_EQ(lines[1].rfind("Ver:2.90", 0), 0u) << lines[1];
  EXPECT_GT(lines[1].size(), std::strlen("Ver:2.90")) << "a copyright notice follows on the same line";
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Analogue Drift: Depth + Rate: Controls the depth and rate of Pitch drift : 0 = Digital");
  EXPECT_EQ(lines[4], "   Pitch Drift is the slight detuning caused by component/heat variation in Analogue synths");
  EXPECT_EQ(lines[5], "Update Output Rate: Determines how often the output value is updated");
  EXPECT_EQ(lines[6], "   This can reduce the amount of STATUS messages sent");
  EXPECT_EQ(lines[7], "Active: Off,On");
  EXPECT_EQ(lines[8], "");
}

TEST(DriftLibraryTest, OtherTypeIndexesAreRefusedWithoutWriting) {
  for (int32_t index : {1, -1}) {
    ox2::OXModuleProperties properties;
    // The 0x5A fill plus the copy in `before` let memcmp prove that a refused index changes not a
    // single byte.
    std::memset(&properties, 0x5A, sizeof properties);
    ox2::OXModuleProperties before = properties;
    EXPECT_EQ(GetModuleProperties()(index, &properties), 0) << index;
    EXPECT_EQ(std::memcmp(&properties, &before, sizeof before), 0) << index;
  }
  EXPECT_EQ(GetModuleProperties()(0, nullptr), 0) << "no record to fill";
}

TEST(DriftLibraryTest, OnlyTypeZeroWithSubtypeOneOrTwoIsMade) {
  struct Case {
    int32_t index;
    int32_t subtype;
  };
  // Index 0 is paired with subtypes outside 1 and 2, and indexes 1 and -1 with valid subtypes, so
  // each of the two conditions is shown to refuse alone.
  for (const Case& c : {Case{0, 3}, Case{0, 0}, Case{0, -1}, Case{1, 1}, Case{-1, 1}, Case{1, 2}}) {
    EXPECT_EQ(MakeModule()(c.index, c.subtype, &orvex::HostCallbackGen2, nullptr), nullptr)
        << c.index << "/" << c.subtype;
  }
}

TEST(DriftLibraryTest, AnAudioInstanceRecordCarriesItsEntries) {
  auto* record = static_cast<ox2::OXModuleRecord*>(
      MakeModule()(0, ox2::OX_SUBTYPE_AUDIO, &orvex::HostCallbackGen2, reinterpret_cast<void*>(0xBEEF)));
  ASSERT_NE(record, nullptr);
  const unsigned char magic[4] = {0x7B, 0x50, 0x58, 0x4F};
  // The first four bytes of the record must match this exact byte pattern.
  EXPECT_EQ(std::memcmp(record, magic, 4), 0);
  EXPECT_EQ(record->version, 1);
  EXPECT_EQ(record->host_handle, reinterpret_cast<void*>(0xBEEF));
  EXPECT_EQ(record->reserved16, 0);
  for (int32_t word : record->reserved32) EXPECT_EQ(word, 0);
  EXPECT_NE(record->dispatch_entry, nullptr);
  EXPECT_NE(record->process_entry, nullptr);
  EXPECT_NE(record->event_entry, nullptr);
  // The record is embedded in the object it names.
  const intptr_t inside = reinterpret_cast<char*>(record) - static_cast<char*>(record->object);
  EXPECT_GT(inside, 0);
  EXPECT_LT(inside, 64);
  // Closing through the record's own dispatch entry answers 1 and ends the instance made in this
  // test.
  EXPECT_EQ(record->dispatch_entry(record, ox2::MOD_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

TEST(DriftLibraryTest, DispatcherAnswersEveryOpcode) {
  DriftRig rig;
  struct Case {
    int32_t opcode;
    int32_t index;
    intptr_t answer;
  };
  // Each of these opcodes answers 0 on an instance that has not been opened, MOD_OPEN included.
  // Opcodes 7 and 10 are left to the death tests.
  for (const Case& c : {Case{14, 0, 0}, Case{-1, 0, 0}, Case{4, 0, 0}, Case{5, 0, 0}, Case{9, 0, 0},
                        Case{11, 0, 0}, Case{8, 0, 0}, Case{8, 2, 0}, Case{12, 0, 0}, Case{ox2::MOD_OPEN, 0, 0}}) {
    EXPECT_EQ(rig.Dispatch(c.opcode, c.index), c.answer) << c.opcode;
  }
  for (int32_t index = 0; index < kPinCount; ++index) {
    intptr_t answer = -1;
    PinProperties(rig.record, index, &answer);
    EXPECT_EQ(answer, 1) << index;
  }
  // Indexes past the five pins, or negative, answer 0. PinProperties zeroes the record before the
  // call, so comparing it with `zero` shows nothing was written.
  for (int32_t index : {5, -1, 1000}) {
    intptr_t answer = -1;
    const ox2::OXPinProperties properties = PinProperties(rig.record, index, &answer);
    const ox2::OXPinProperties zero = {};
    EXPECT_EQ(answer, 0) << index;
    EXPECT_EQ(std::memcmp(&properties, &zero, sizeof zero), 0) << index;
  }
}

TEST(DriftLibraryTest, ProcessInfoIsOneRecordDescribingTheLastInstanceAsked) {
  DriftRig a;
  DriftRig b;
  b.Open();
  // Going idle after Open installs a different process entry, while `a`, never opened, keeps its
  // initial one.
  b.SetActive(false);  // b now runs another process function than a
  ASSERT_NE(a.record->process_entry, b.record->process_entry);
  const intptr_t first = a.Dispatch(ox2::MOD_GET_PROCESS_INFO);
  const auto* info = reinterpret_cast<const ox2::OXProcessFunctionInfo*>(first);
  // This is checked before `b` asks, because `b`'s request rewrites the same shared record that
  // `first` points to.
  EXPECT_EQ(info->function->code, a.record->process_entry);
  // Both instances get the same address back, and the later check shows its function now names
  // `b`'s entry.
  EXPECT_EQ(b.Dispatch(ox2::MOD_GET_PROCESS_INFO), first);
  EXPECT_EQ(info->kind, 1);
  EXPECT_EQ(info->size, static_cast<int32_t>(sizeof(ox2::OXProcessFunction)));
  EXPECT_EQ(info->function->code, b.record->process_entry);
  EXPECT_EQ(info->function->word1, 0);
  EXPECT_EQ(info->function->word2, 0);
  EXPECT_EQ(info->reserved, 0);
}

TEST(DriftLibraryTest, UnknownEventTypesChangeNothing) {
  DriftRig rig;
  rig.Open();
  const ox2::OXProcessEntry before = rig.record->process_entry;
  // Clearing the log first means the count below includes only calls made while the events are
  // handled.
  rig.side.calls.clear();
  for (int32_t type : {6, 1, 22}) {
    // The event is stamped with the current sample clock; any other time is the kEventDueNow
    // breach tested further down.
    ox2::OxEvent e = {rig.side.sample_clock, type, 1, 1, kActivePin};
    rig.record->event_entry(rig.record->object, &e);
  }
  EXPECT_EQ(rig.record->process_entry, before);
  // Each of the three events costs exactly one sample-clock query and nothing else.
  EXPECT_EQ(rig.side.calls.size(), 3u) << "only the time-stamp checks";
}

TEST(DriftLibraryTest, TheGuiCompanionAnswersWithDefaultsAndCloses) {
  auto* record = static_cast<ox2::OXGUIRecord*>(
      MakeModule()(0, ox2::OX_SUBTYPE_GUI, &orvex::HostCallbackGen2, reinterpret_cast<void*>(0xCAFE)));
  ASSERT_NE(record, nullptr);
  orvex::HostSide side(0, 16);
  // Registering the side means any host call the companion made would land in `side.calls`.
  orvex::RegisterInstance(record, &side);
  const unsigned char magic[4] = {0x4D, 0x50, 0x58, 0x4F};
  EXPECT_EQ(std::memcmp(record, magic, 4), 0);
  EXPECT_EQ(record->version, 1);
  EXPECT_EQ(record->host_handle, reinterpret_cast<void*>(0xCAFE));
  EXPECT_NE(record->object, nullptr);
  for (int32_t word : record->reserved20) EXPECT_EQ(word, 0);
  int32_t scratch[4] = {};
  // Opcode 0, every opcode from 2 to 13, and -1 all answer 0, even with non-null arguments.
  for (int32_t opcode : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1}) {
    EXPECT_EQ(record->dispatch_entry(record, opcode, 1, 2, scratch, 1.0f), 0) << opcode;
  }
  EXPECT_TRUE(side.calls.empty()) << "a companion never calls the host";
  // The side is unregistered before the close.
  orvex::UnregisterInstance(record, &side);
  EXPECT_EQ(record->dispatch_entry(record, ox2::GUI_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

// The library file as it lies on disk.
std::string LibraryFilePath() {
#if defined(_WIN32)
  char path[MAX_PATH] = {};
  // On Windows, OX_DRIFT_LIBRARY names an already loaded module, and its file path comes from the
  // loader. That is why the marker test loads the library before asking.
  GetModuleFileNameA(GetModuleHandleA(OX_DRIFT_LIBRARY), path, sizeof path);
  return path;
#else
  // Elsewhere the macro is itself the path that gets opened.
  return OX_DRIFT_LIBRARY;
#endif
}

TEST(DriftLibraryTest, TheImageCarriesTheMarkerText) {
  oxtest::LoadedLibrary(OX_DRIFT_LIBRARY);
  std::ifstream file(LibraryFilePath(), std::ios::binary);
  ASSERT_TRUE(file) << LibraryFilePath();
  // The whole file is read into one string; binary mode keeps every byte as it is.
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The length 10 includes the terminating NUL, so the marker text must be followed by a zero byte
  // in the image.
  EXPECT_NE(image.find(std::string("OX_MODULE", 10)), std::string::npos);
}

// Contract checks: each breach ends the process with its report.
TEST(DriftContractDeathTest, Opcode7IsABreach) {
  DriftRig rig;
  EXPECT_DEATH(rig.Dispatch(7), oxtest::ContractReport(ox2::contract::kOpcode7));
}

TEST(DriftContractDeathTest, Opcode10IsABreach) {
  DriftRig rig;
  EXPECT_DEATH(rig.Dispatch(10), oxtest::ContractReport(ox2::contract::kOpcode10));
}

TEST(DriftContractDeathTest, APinEventBeforeOpenIsABreach) {
  DriftRig rig;
  // Before Open the pins are not bound, so a pin event violates the kPinsExist contract.
  EXPECT_DEATH(rig.Event(kActivePin, ox2::PS_ONE_CHANGE), oxtest::ContractReport(ox2::contract::kPinsExist));
}

// A host that counts no pins gets no pin array; the drift's Open then asks
// for its output pin and the breach is reported.
TEST(DriftContractDeathTest, OpeningWithNoPinsIsABreach) {
  // A pin count of 0 makes the host report no pins, so no pin array is handed over.
  DriftRig rig(44100.0f, 1024, 0);
  // The expected report names the failed condition and where it sits in the module base source.
  EXPECT_DEATH(rig.Open(), oxtest::ContractReport("m_pins != 0", "ox_sdk2/OXModule_base", 150));
}

TEST(DriftContractDeathTest, AnEventAtAnotherClockIsABreach) {
  DriftRig rig;
  rig.Open();
  // One sample past the current clock is enough to breach kEventDueNow.
  ox2::OxEvent e = {rig.side.sample_clock + 1, ox2::EV_PIN_STATUS, ox2::PS_ONE_CHANGE, 0, kActivePin};
  EXPECT_DEATH(rig.record->event_entry(rig.record->object, &e),
               oxtest::ContractReport(ox2::contract::kEventDueNow));
}

}  // namespace
