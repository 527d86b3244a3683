// oxhost finds a module given by name as a user's system has it: the built
// tool copied into the layouts of the Debian package (usr/bin beside
// usr/lib/orvex-modules) and of the unpacked tarball (bin beside modules),
// run with an environment of the test's making. Each folder of the search
// is told apart by putting a different module under the same name there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using oxtest::ToolRun;

// The first line of `oxhost info`: which module a name found.
const std::string kChorusLine = "module      Zarn_Chorus 1.3\n";
const std::string kDriftLine = "module      Nuvo_Analogue_Drift\n";

class ModuleSearchTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& name : scratch_.Entries()) {
      if (fs::is_directory(fs::symlink_status(Path(name)))) fs::remove_all(Path(name));
    }
  }

  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  // The tool copied to `place` (its folders made), as a package puts it.
  std::string PlaceTool(const std::string& place) {
    fs::create_directories(fs::path(Path(place)).parent_path());
    fs::copy_file(OX_HOST_TOOL, Path(place));
    fs::permissions(Path(place), fs::perms::owner_all);
    return Path(place);
  }

  // `library` copied into `folder` as NAME.so.
  void PlaceModule(const std::string& library, const std::string& folder, const std::string& name) {
    fs::create_directories(Path(folder));
    fs::copy_file(library, Path(folder) + "/" + name + ".so", fs::copy_options::overwrite_existing);
  }

  // The tool run with a home of the test's and the module path variable as
  // given (empty: as if not set).
  ToolRun Run(const std::string& tool, const std::vector<std::string>& args, const std::string& module_path = "") {
    std::vector<std::string> command = {tool};
    command.insert(command.end(), args.begin(), args.end());
    fs::create_directories(Path("home"));
    return oxtest::RunTool(command, scratch_, {"HOME=" + Path("home"), "OXHOST_MODULE_PATH=" + module_path});
  }

  oxtest::ScratchFolder scratch_;
};

TEST_F(ModuleSearchTest, AnInstalledPackageFindsItsModulesByName) {
  const std::string tool = PlaceTool("root/usr/bin/oxhost");
  PlaceModule(OX_CHORUS_LIBRARY, "root/usr/lib/orvex-modules", "chorus");
  PlaceModule(OX_DRIFT_LIBRARY, "root/usr/lib/orvex-modules", "drift");
  ToolRun chorus = Run(tool, {"info", "chorus"});
  ASSERT_EQ(chorus.code, 0) << chorus.err;
  EXPECT_EQ(chorus.out.rfind(kChorusLine, 0), 0u) << chorus.out;
  ToolRun drift = Run(tool, {"render", "drift", "-o", Path("drift.wav"), "--seconds", "0.5", "--preset", "gentle"});
  ASSERT_EQ(drift.code, 0) << drift.err;
  EXPECT_EQ(drift.err, "");
  const oxtest::Audio written = oxtest::ReadAudio(Path("drift.wav"));
  EXPECT_EQ(written.channels, 1);
  EXPECT_EQ(written.size(), 22050u);
}

TEST_F(ModuleSearchTest, TheUnpackedTarballFindsItsOwnModules) {
  const std::string tool = PlaceTool("orvex-modules/bin/oxhost");
  PlaceModule(OX_CHORUS_LIBRARY, "orvex-modules/modules", "chorus");
  ToolRun run = Run(tool, {"info", "chorus"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind(kChorusLine, 0), 0u) << run.out;
}

// The variable's folders (in their order), then the user's, then the
// installed folder, then the package's own: each is shown to come before
// the next by a different module under the same name.
TEST_F(ModuleSearchTest, TheFoldersAreSearchedInTheirDocumentedOrder) {
  const std::string tool = PlaceTool("root/bin/oxhost");
  PlaceModule(OX_CHORUS_LIBRARY, "root/modules", "effect");
  PlaceModule(OX_DRIFT_LIBRARY, "root/lib/orvex-modules", "effect");
  EXPECT_EQ(Run(tool, {"info", "effect"}).out.rfind(kDriftLine, 0), 0u) << "installed before the package's own";
  PlaceModule(OX_CHORUS_LIBRARY, "home/.local/lib/orvex-modules", "effect");
  EXPECT_EQ(Run(tool, {"info", "effect"}).out.rfind(kChorusLine, 0), 0u) << "the user's before the installed";
  PlaceModule(OX_DRIFT_LIBRARY, "second", "effect");
  PlaceModule(OX_CHORUS_LIBRARY, "first", "effect");
  const std::string path = Path("missing") + "::" + Path("second") + ":" + Path("first");
  EXPECT_EQ(Run(tool, {"info", "effect"}, path).out.rfind(kDriftLine, 0), 0u) << "the variable first";
  const std::string reversed = Path("first") + ":" + Path("second");
  EXPECT_EQ(Run(tool, {"info", "effect"}, reversed).out.rfind(kChorusLine, 0), 0u) << "in the variable's order";
}

TEST_F(ModuleSearchTest, ANameFoundNowhereListsWhereTheSearchLookedAndWhatItSaw) {
  const std::string tool = PlaceTool("root/usr/bin/oxhost");
  PlaceModule(OX_CHORUS_LIBRARY, "root/usr/lib/orvex-modules", "chorus");
  PlaceModule(OX_DRIFT_LIBRARY, "mine", "drift");
  ToolRun run = Run(tool, {"render", "chors", "-o", Path("x.wav"), "--seconds", "1"}, Path("mine"));
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "oxhost: no module 'chors' (chors.so) where oxhost looks for modules:\n"
                     "  " + Path("mine") + " (from OXHOST_MODULE_PATH)\n"
                     "  " + Path("home") + "/.local/lib/orvex-modules (your folder)\n"
                     "  " + Path("root/usr/lib/orvex-modules") + " (installed beside oxhost)\n"
                     "  " + Path("root/usr/modules") + " (the unpacked package's)\n"
                     "modules there: chorus, drift\n");
  EXPECT_FALSE(fs::exists(Path("x.wav")));
}

// Text with a '/' or an extension is a file, as before: a name's library in
// the module path is not taken for it.
TEST_F(ModuleSearchTest, APathIsLoadedAsGivenAndNotLookedUp) {
  const std::string tool = PlaceTool("root/usr/bin/oxhost");
  PlaceModule(OX_CHORUS_LIBRARY, "root/usr/lib/orvex-modules", "chorus");
  ToolRun by_path = Run(tool, {"info", OX_DRIFT_LIBRARY});
  ASSERT_EQ(by_path.code, 0) << by_path.err;
  EXPECT_EQ(by_path.out.rfind(kDriftLine, 0), 0u);
  ToolRun file_name = Run(tool, {"info", "chorus.so"});
  EXPECT_EQ(file_name.code, 4);
  EXPECT_NE(file_name.err.find("chorus.so"), std::string::npos) << file_name.err;
  EXPECT_EQ(file_name.err.find("where oxhost looks"), std::string::npos) << file_name.err;
}

}  // namespace
