// The bash completion as bash runs it on Tab: the script sourced, COMP_WORDS
// and COMP_CWORD set, its function called and COMPREPLY read. The pin names
// and presets come from the built oxhost describing the built modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace {

using oxtest::ToolRun;

class CompletionTest : public ::testing::Test {
 protected:
  // What the completion offers for the words (the last one being completed),
  // one offer a line.
  std::string Offers(const std::vector<std::string>& words, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {"bash", "-c",
                                        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                        "_oxhost; printf '%s\\n' \"${COMPREPLY[@]}\"",
                                        "completion", OX_COMPLETION_SCRIPT};
    command.insert(command.end(), words.begin(), words.end());
    ToolRun run = oxtest::RunTool(command, scratch_, environment);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run.out;
  }
  oxtest::ScratchFolder scratch_;
};

TEST_F(CompletionTest, OffersCommandsAndEachCommandsOptions) {
  EXPECT_EQ(Offers({OX_HOST_TOOL, ""}), "info\nrender\ngenerate\nhelp\n--help\n--version\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "ren"}), "render\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_CHORUS_LIBRARY, "--s"}), "--set\n--seconds\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "info", OX_CHORUS_LIBRARY, "--"}), "--json\n--help\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_CHORUS_LIBRARY, "--format", ""}), "float\n16\n24\n32\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_CHORUS_LIBRARY, "--t"}), "--tail\n--type\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_CHORUS_LIBRARY, "--tail", ""}), "auto\n");
  // The value after --tail is no command word: the options come after it.
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_CHORUS_LIBRARY, "--tail", "auto", "--p"}), "--preset\n--plot\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_CHORUS_LIBRARY, "-o", "-", "--type", "o"}), "ogg\noga\nopus\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "generate", "pluck-chord", "--no"}), "--no-dither\n");
}

TEST_F(CompletionTest, OffersTheModulesPinNamesReadyForAValue) {
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_CHORUS_LIBRARY, "--set", "Mod"}),
            "Mod1Wave=\nMod2Wave=\nMod3Wave=\nModulation\\ Mode=\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_CHORUS_LIBRARY, "--set", "On"}), "On\\|Off=\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_DRIFT_LIBRARY, "-o", "x.wav", "--at", "2", "Analogue Drift R"}),
            "Analogue\\ Drift\\ Rate\\(s\\)=\n");
  EXPECT_EQ(Offers({OX_HOST_TOOL, "render", OX_DRIFT_LIBRARY, "--preset", ""}), "gentle\nwander\nsteps\n");
}

TEST_F(CompletionTest, OffersTheModulesFoundByName) {
  const std::string folder = OX_CHORUS_LIBRARY;
  const std::string offers = Offers({OX_HOST_TOOL, "info", "dr"},
                                    {"OXHOST_MODULE_PATH=" + folder.substr(0, folder.rfind('/'))});
  EXPECT_NE(("\n" + offers).find("\ndrift\n"), std::string::npos) << offers;
}

}  // namespace
