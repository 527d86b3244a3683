// Ardour 7 without its window: ardour7-lua runs ardour_probe.lua, which
// creates a session on the dummy backend, lists what Ardour found in the
// build tree's bundle, describes every control as Ardour presents it to a
// user and puts the chorus on a stereo track. The probe prints one line per
// fact, fields separated by tabs; this test checks those lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace {

using oxtest::ToolRun;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines of `out` that begin with `prefix`.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(out))
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// Ardour runs the probe once for all the tests below, in a home folder of its
// own so that no user's Ardour configuration is read or written.
class ArdourTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!*OX_ARDOUR_LUA) return;
    scratch_ = new oxtest::ScratchFolder;
    // lilv names a plug-in's class and a unit's format from LV2's own
    // descriptions, which a user's LV2 path holds too.
    std::filesystem::create_directory(scratch_->Path("specs"));
    for (const char* bundle : {"core.lv2", "units.lv2"})
      std::filesystem::create_directory_symlink(std::string("/usr/lib/lv2/") + bundle,
                                                scratch_->Path("specs/") + bundle);
    run_ = oxtest::RunTool({OX_ARDOUR_LUA, OX_ARDOUR_PROBE, scratch_->Path("session")}, *scratch_,
                           {"LV2_PATH=" OX_LV2_PATH ":" + scratch_->Path("specs"), "HOME=" + scratch_->path()});
    saved_ = oxtest::ReadText(scratch_->Path("session/probe.ardour"));
  }
  static void TearDownTestSuite() {
    if (!scratch_) return;
    std::error_code ignored;
    for (const char* folder : {"specs", "session", ".config", ".cache", ".local"})
      std::filesystem::remove_all(scratch_->Path(folder), ignored);
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    if (!*OX_ARDOUR_LUA) GTEST_SKIP() << "ardour7-lua is not installed (scripts/setup.sh installs ardour)";
    ASSERT_EQ(run_.code, 0) << run_.out << run_.err;
  }

  static oxtest::ScratchFolder* scratch_;
  static ToolRun run_;
  static std::string saved_;  // the session file
};
oxtest::ScratchFolder* ArdourTest::scratch_ = nullptr;
ToolRun ArdourTest::run_;
std::string ArdourTest::saved_;

TEST_F(ArdourTest, ListsBothPluginsInTheirClassesOnTheDummyBackend) {
  EXPECT_EQ(LinesStarting(run_.out, "session\t"), std::vector<std::string>{"session\tDummy"}) << run_.out;
  // name, class as Ardour's plug-in selector groups them, author, audio ins and outs
  EXPECT_EQ(LinesStarting(run_.out, "plugin\t"),
            (std::vector<std::string>{
                "plugin\turn:orvex:drift\tOrvex Analogue Drift\tGenerator Plugin\tthe Orvex modules authors\t0\t1",
                "plugin\turn:orvex:chorus\tOrvex Chorus\tChorus Plugin\tthe Orvex modules authors\t2\t2"}))
      << run_.out;
  EXPECT_TRUE(LinesStarting(run_.out, "refused\t").empty()) << run_.out;
}

// Each control: name, minimum, maximum, default, how Ardour prints a value
// (from the port's unit), and whether it is a list of choices or a switch.
TEST_F(ArdourTest, ShowsEveryControlWithItsRangeUnitAndChoices) {
  EXPECT_EQ(LinesStarting(run_.out, "control\turn:orvex:chorus\t"),
            (std::vector<std::string>{
                "control\turn:orvex:chorus\tPreDly1(ms)\t0\t100\t10\t%.2f ms\t",
                "control\turn:orvex:chorus\tPreDly2(ms)\t0\t100\t5\t%.2f ms\t",
                "control\turn:orvex:chorus\tMaxDelay1(ms)\t0\t100\t4\t%.2f ms\t",
                "control\turn:orvex:chorus\tMaxDelay2(ms)\t0\t100\t9\t%.2f ms\t",
                "control\turn:orvex:chorus\tVoiceMix\t0\t10\t5\t\t",
                "control\turn:orvex:chorus\tWet\t0\t20\t6\t\t",
                "control\turn:orvex:chorus\tDry\t0\t20\t8\t\t",
                "control\turn:orvex:chorus\tSpread\t0\t10\t10\t\t",
                "control\turn:orvex:chorus\tRate1(Hz)\t-5\t5\t0.68\t%.3f Hz\t",
                "control\turn:orvex:chorus\tRate2(Hz)\t-5\t5\t0.33\t%.3f Hz\t",
                "control\turn:orvex:chorus\tPan Rate(Hz)\t-5\t5\t0.34\t%.3f Hz\t",
                "control\turn:orvex:chorus\tMod1Wave\t0\t1\t0\t\tenumeration",
                "control\turn:orvex:chorus\tMod2Wave\t0\t1\t0\t\tenumeration",
                "control\turn:orvex:chorus\tMod3Wave\t0\t1\t0\t\tenumeration",
                "control\turn:orvex:chorus\tEnabled\t0\t1\t1\t\ttoggled",
                "control\turn:orvex:chorus\tModulation Mode\t0\t1\t0\t\tenumeration",
            }))
      << run_.out;
  EXPECT_EQ(LinesStarting(run_.out, "point\turn:orvex:chorus\tModulation Mode\t"),
            (std::vector<std::string>{"point\turn:orvex:chorus\tModulation Mode\t0\tInternal LFO",
                                      "point\turn:orvex:chorus\tModulation Mode\t1\tExternal Source"}));
  EXPECT_EQ(LinesStarting(run_.out, "point\turn:orvex:chorus\tMod3Wave\t"),
            (std::vector<std::string>{"point\turn:orvex:chorus\tMod3Wave\t0\tSine",
                                      "point\turn:orvex:chorus\tMod3Wave\t1\tTriangle"}));

  EXPECT_EQ(LinesStarting(run_.out, "control\turn:orvex:drift\t"),
            (std::vector<std::string>{
                "control\turn:orvex:drift\tAnalogue Drift Depth\t-10\t10\t0\t\t",
                "control\turn:orvex:drift\tAnalogue Drift Rate(s)\t0\t14\t10\t%.0f s\tenumeration",
                "control\turn:orvex:drift\tActive\t0\t1\t0\t\tenumeration",
                "control\turn:orvex:drift\tUpdate Output Rate\t1\t64\t4\t\tenumeration",
            }))
      << run_.out;
  EXPECT_EQ(LinesStarting(run_.out, "point\turn:orvex:drift\tActive\t"),
            (std::vector<std::string>{"point\turn:orvex:drift\tActive\t0\tOFF", "point\turn:orvex:drift\tActive\t1\tON"}));
  std::vector<std::string> rates;
  for (int rate = 1; rate <= 64; rate *= 2)
    rates.push_back("point\turn:orvex:drift\tUpdate Output Rate\t" + std::to_string(rate) + "\t" + std::to_string(rate));
  EXPECT_EQ(LinesStarting(run_.out, "point\turn:orvex:drift\tUpdate Output Rate\t"), rates);
}

// The drift's rate is a choice of fifteen periods in seconds, each labelled
// as a decimal; Ardour offers every one of them (with one-decimal labels,
// "0.1" and "0.2", Ardour 7.3 left those two out: the fractions are written
// with two decimals).
TEST_F(ArdourTest, OffersTheDriftRatesByTheirLabels) {
  const char* const labels[] = {"0.01", "0.02", "0.04", "0.10", "0.20", "0.33", "0.50", "1",
                                "2",    "3",    "4",    "6",    "10",   "20",   "40"};
  std::vector<std::string> expected;
  for (int value = 0; value < 15; ++value) {
    expected.push_back(std::string("point\turn:orvex:drift\tAnalogue Drift Rate(s)\t") + std::to_string(value) +
                       "\t" + labels[value]);
  }
  EXPECT_EQ(LinesStarting(run_.out, "point\turn:orvex:drift\tAnalogue Drift Rate(s)\t"), expected) << run_.out;
}

TEST_F(ArdourTest, PutsTheChorusOnAStereoTrackInASessionItSaves) {
  EXPECT_EQ(LinesStarting(run_.out, "added\t"), std::vector<std::string>{"added\t0"}) << run_.out;
  // track, plug-in, instances, audio ins and outs of the insert, processing
  EXPECT_EQ(LinesStarting(run_.out, "insert\t"),
            std::vector<std::string>{"insert\tGuitar\turn:orvex:chorus\t1\t2\t2\tactive"})
      << run_.out;
  EXPECT_EQ(LinesStarting(run_.out, "wet\t"), std::vector<std::string>{"wet\t8"}) << run_.out;
  EXPECT_EQ(LinesStarting(run_.out, "closed"), std::vector<std::string>{"closed"}) << run_.out;
  EXPECT_NE(saved_.find("urn:orvex:chorus"), std::string::npos) << "the session file names the chorus";
}

}  // namespace
