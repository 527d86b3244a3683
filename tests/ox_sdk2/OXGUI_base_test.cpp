/*
 * Tests of OXGUI_base drive a companion only through its record's dispatch_entry, as a host would,
 * and check what reaches the virtual handlers. RecordingCompanion overrides each handler to add
 * one text entry per call to a log owned by the fixture, so each test compares the log with the
 * sequence it expects. Its destructor also logs, which shows when dispatch deletes it. The fixture
 * allocates the companion with new and deletes it in TearDown, unless a test clears the pointer
 * after a close has already destroyed it.
 */
#include "ox_sdk2/OXGUI_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A companion that writes down which operation ran with which arguments.
class RecordingCompanion : public OXGUI_base {
 public:
  // The callback is null because nothing here calls the host; the handle 0x77 is any non-null
  // value, so the record test can see it stored unchanged.
  RecordingCompanion(std::vector<std::string>* log) : OXGUI_base(nullptr, reinterpret_cast<void*>(0x77)), log(log) {}
  // Logging destruction lets the close test see that dispatch deletes the object after OnGuiClose
  // has run.
  ~RecordingCompanion() override { log->push_back("destroyed"); }

  std::vector<std::string>* log;
  void Write(const std::string& entry) { log->push_back(entry); }
  // A pointer is logged as its integer value, so the pointer 44 that Call passes appears as "44".
  static std::string Text(const void* ptr) { return std::to_string(reinterpret_cast<intptr_t>(ptr)); }
  // Truncating to int keeps float formatting out of the log: opt 3.0f becomes "3".
  static std::string Text(float opt) { return std::to_string(static_cast<int>(opt)); }
  static std::string Text(OXGUIPair pair) { return std::to_string(pair.index) + "/" + std::to_string(pair.value); }

  void OnGuiOpcode0(bool yes) override { Write(yes ? "0 yes" : "0 no"); }
  void OnGuiClose() override { Write("close"); }
  void OnGuiOpcode2(int32_t index, void* ptr) override { Write("2 " + std::to_string(index) + " " + Text(ptr)); }
  void OnGuiOpcode3(void* ptr, float opt, OXGUIPair pair) override {
    Write("3 " + Text(ptr) + " " + Text(opt) + " " + Text(pair));
  }
  void OnGuiOpcode4(void* ptr, float opt, OXGUIPair pair) override {
    Write("4 " + Text(ptr) + " " + Text(opt) + " " + Text(pair));
  }
  void OnGuiOpcode5(void* ptr, float opt, OXGUIPair pair) override {
    Write("5 " + Text(ptr) + " " + Text(opt) + " " + Text(pair));
  }
  void OnGuiOpcode6(int32_t value, int32_t index, void* ptr) override {
    Write("6 " + std::to_string(value) + " " + std::to_string(index) + " " + Text(ptr));
  }
  void OnGuiOpcode7(OXGUIOpcode7Record* record) override {
    // The opcode test expects "this", so dispatch must fill the record's companion with the object
    // that receives the call.
    Write(std::string("7 ") + std::to_string(record->index) + (record->companion == this ? " this" : " other"));
  }
  void OnGuiOpcode8(void* ptr) override { Write("8 " + Text(ptr)); }
  void OnGuiOpcode9(void* ptr) override { Write("9 " + Text(ptr)); }
  uint8_t OnGuiOpcode10() override {
    Write("10");
    // 255 is the largest uint8_t, so the opcode 10 test tells unsigned widening (255) apart from
    // sign extension (-1).
    return 255;
  }
  void OnGuiOpcode11(int32_t index) override { Write("11 " + std::to_string(index)); }
  void OnGuiOpcode12(int32_t index) override { Write("12 " + std::to_string(index)); }
};

class OXGUIBaseTest : public ::testing::Test {
 protected:
  std::vector<std::string> log;
  RecordingCompanion* companion = new RecordingCompanion(&log);
  void TearDown() override { delete companion; }
  // Like a host, it reads the record and passes it back as the first argument along with the raw
  // fields, then narrows the answer to 32 bits.
  int32_t Call(int32_t opcode, int32_t index, int32_t value, intptr_t ptr, float opt) {
    OXGUIRecord* record = companion->Record();
    return static_cast<int32_t>(
        record->dispatch_entry(record, opcode, index, value, reinterpret_cast<void*>(ptr), opt));
  }
};

TEST_F(OXGUIBaseTest, ConstructionFillsTheRecord) {
  const OXGUIRecord* record = companion->Record();
  uint32_t magic;
  std::memcpy(&magic, record, sizeof magic);
  EXPECT_EQ(magic, 0x4F58504Du);
  EXPECT_EQ(record->version, 1);
  EXPECT_EQ(record->host_handle, reinterpret_cast<void*>(0x77));
  EXPECT_EQ(record->object, static_cast<OXGUI_base*>(companion));
  for (int32_t word : record->reserved20) EXPECT_EQ(word, 0);
}

TEST_F(OXGUIBaseTest, EachOpcodeHandsOverItsArgumentsInItsOrder) {
  struct Case {
    int32_t opcode;
    int32_t index;
    std::string expected;
  };
  // Every case runs with value 6, pointer 44 and opt 3.0f, so each entry shows the argument order.
  // Opcode 6 logs "6 6 5 44", which means value, then index, then pointer. Opcodes 3 to 5 get
  // index 5 and value 6 only as the pair "5/6". Index 2 gives "0 no", so only index 1 counts as
  // yes.
  const Case cases[] = {
      {0, 1, "0 yes"},          {0, 0, "0 no"},           {0, 2, "0 no"},         {2, 5, "2 5 44"},
      {3, 5, "3 44 3 5/6"},     {4, 5, "4 44 3 5/6"},     {5, 5, "5 44 3 5/6"},   {6, 5, "6 6 5 44"},
      {7, 5, "7 5 this"},       {8, 5, "8 44"},           {9, 5, "9 44"},         {11, 5, "11 5"},
      {12, 5, "12 5"},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(Call(c.opcode, c.index, 6, 44, 3.0f), 0) << c.opcode;
    EXPECT_EQ(log, std::vector<std::string>{c.expected}) << c.opcode;
  }
}

TEST_F(OXGUIBaseTest, Opcode10AnswersTheEightBitValueWidenedWithoutSign) {
  EXPECT_EQ(Call(10, 0, 0, 0, 0.0f), 255);
}

TEST_F(OXGUIBaseTest, OpcodesBeyondTwelveAnswerZeroAndCallNothing) {
  // A negative opcode and the largest one are rejected in the same way as 13: each answers 0 and
  // logs nothing.
  for (int32_t opcode : {13, -1, 0x7FFFFFFF}) EXPECT_EQ(Call(opcode, 1, 1, 1, 1.0f), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(OXGUIBaseTest, CloseAnswersOneAndDestroysTheCompanion) {
  EXPECT_EQ(Call(GUI_CLOSE, 0, 0, 0, 0.0f), 1);
  // After close answers 1 the companion no longer exists; clearing the pointer keeps TearDown from
  // deleting it a second time.
  companion = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"close", "destroyed"}));
}

TEST(OXGUIBaseDefaultsTest, TheBaseAnswersEveryOpcodeWithZero) {
  // This companion lives on the stack, so the loop skips GUI_CLOSE, which destroys the companion,
  // as the close test shows.
  OXGUI_base companion(nullptr, nullptr);
  OXGUIRecord* record = companion.Record();
  for (int32_t opcode = 0; opcode <= 12; ++opcode) {
    if (opcode == GUI_CLOSE) continue;
    EXPECT_EQ(record->dispatch_entry(record, opcode, 1, 1, nullptr, 0.0f), 0) << opcode;
  }
}

}  // namespace
