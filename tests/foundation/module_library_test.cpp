/*
 * Loads the two module libraries whose paths come from OX_DRIFT_LIBRARY and OX_CHORUS_LIBRARY and
 * checks, by name, which entry points each one exports. It also checks that a failed load or a
 * failed lookup returns null or false and puts a message naming the missing file or export into
 * the error string.
 */
#include "host/module_library.h"

#include <gtest/gtest.h>

namespace {

using orvex::ModuleLibrary;

// Drift exports getModuleProperties and makeModule but not main, while chorus exports main but not
// ox_main, so each library is found by a different set of entries.
TEST(ModuleLibraryTest, FindsTheEntriesOfEachLibrary) {
  std::string error;
  auto drift = ModuleLibrary::Load(OX_DRIFT_LIBRARY, error);
  ASSERT_TRUE(drift) << error;
  EXPECT_NE(drift->Export("getModuleProperties", error), nullptr) << error;
  EXPECT_NE(drift->Export("makeModule", error), nullptr) << error;
  EXPECT_FALSE(drift->HasExport("main"));

  auto chorus = ModuleLibrary::Load(OX_CHORUS_LIBRARY, error);
  ASSERT_TRUE(chorus) << error;
  EXPECT_NE(chorus->Export("main", error), nullptr) << error;
  EXPECT_FALSE(chorus->HasExport("ox_main"));
}

TEST(ModuleLibraryTest, MissingExportIsNamed) {
  std::string error;
  auto chorus = ModuleLibrary::Load(OX_CHORUS_LIBRARY, error);
  ASSERT_TRUE(chorus) << error;
  // A lookup that fails returns null and writes the message into the error string passed in.
  EXPECT_EQ(chorus->Export("makeModule", error), nullptr);
  EXPECT_NE(error.find("has no export 'makeModule'"), std::string::npos) << error;
}

TEST(ModuleLibraryTest, MissingFileIsNamed) {
  std::string error;
  EXPECT_FALSE(ModuleLibrary::Load("no-such-module-library.bin", error));
  EXPECT_NE(error.find("cannot load module library 'no-such-module-library.bin'"), std::string::npos) << error;
}

}  // namespace
