// Files written under temporary names and committed together or not at all.
#include "oxhost/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using orvex::oxhost::StagedFile;

// Each test gets a fresh directory from mkdtemp under gtest's TempDir, and TearDown removes the
// whole tree. EntryCount therefore sees only what the test and StagedFile left.
class StagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "staged_file_XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so pattern names the created directory afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }
  std::size_t EntryCount() const {
    // Only the directory's top-level entries are counted, not the contents of subdirectories.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  // A staged file holding `text`, closed and ready to commit.
  static void Stage(StagedFile& file, const std::string& path, const std::string& text) {
    std::string error;
    // A negative descriptor means failure, with error set. The caller writes to the file and
    // closes it; the file stays under its temporary name until it is committed.
    int descriptor = file.Create(path, error);
    ASSERT_GE(descriptor, 0) << error;
    ASSERT_EQ(write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(descriptor);
  }

  std::string dir_;
};

TEST_F(StagedFileTest, CommitsEveryFileTogether) {
  Write(Path("a"), "old a");
  {
    StagedFile a, b;
    Stage(a, Path("a"), "new a");
    Stage(b, Path("b"), "new b");
    // Staging leaves the final path alone until the commit.
    EXPECT_EQ(Read(Path("a")), "old a");
    std::string error;
    ASSERT_TRUE(orvex::oxhost::CommitTogether({&a, &b}, error)) << error;
  }
  EXPECT_EQ(Read(Path("a")), "new a");
  EXPECT_EQ(Read(Path("b")), "new b");
  // Two entries, a and b, mean no temporary or kept file remains beside them.
  EXPECT_EQ(EntryCount(), 2u) << "no temporary or kept file left";
}

// The last rename fails (its path became a directory after the check):
// the files the earlier renames replaced or made are put back as they were.
TEST_F(StagedFileTest, AFailingRenameUndoesTheEarlierOnes) {
  Write(Path("a"), "old a");
  struct stat before {};
  ASSERT_EQ(stat(Path("a").c_str(), &before), 0);
  {
    StagedFile a, b, c;
    Stage(a, Path("a"), "new a");
    Stage(b, Path("b"), "new b");
    Stage(c, Path("c"), "new c");
    // The directory at c is made after staging and holds a file, so the rename onto c fails after
    // a and b have been renamed.
    ASSERT_EQ(mkdir(Path("c").c_str(), 0755), 0);
    Write(Path("c/inside"), "keeps the directory from being replaced");
    std::string error;
    EXPECT_FALSE(orvex::oxhost::CommitTogether({&a, &b, &c}, error));
    EXPECT_NE(error.find("cannot write '" + Path("c") + "'"), std::string::npos) << error;
  }
  EXPECT_EQ(Read(Path("a")), "old a");
  struct stat after {};
  ASSERT_EQ(stat(Path("a").c_str(), &after), 0);
  // The same inode shows the old a was set aside and renamed back, not rewritten.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the very same file is back";
  EXPECT_FALSE(std::filesystem::exists(Path("b")));
  EXPECT_EQ(Read(Path("c/inside")), "keeps the directory from being replaced");
  // The two entries are a and the directory c.
  EXPECT_EQ(EntryCount(), 2u) << "no temporary or kept file left";
}

TEST_F(StagedFileTest, AnUncommittedFileIsRemovedAndErrorsNameTheFinalPath) {
  {
    StagedFile file;
    Stage(file, Path("out.wav"), "partial");
    // The temporary file is hidden in the same directory as ".out.wav.part-" plus a suffix. The
    // third argument to Create replaces "part", as "trace" does below.
    EXPECT_EQ(file.temporary_path().rfind(Path(".out.wav.part-"), 0), 0u) << file.temporary_path();
    StagedFile helper;
    std::string error;
    int descriptor = helper.Create(Path("out.wav"), error, "trace");
    ASSERT_GE(descriptor, 0) << error;
    close(descriptor);
    EXPECT_EQ(helper.temporary_path().rfind(Path(".out.wav.trace-"), 0), 0u) << helper.temporary_path();
    EXPECT_EQ(EntryCount(), 2u);
  }
  // Both uncommitted files are removed when their StagedFile objects go out of scope.
  EXPECT_EQ(EntryCount(), 0u);
  StagedFile nowhere;
  std::string error;
  EXPECT_LT(nowhere.Create(Path("missing/out.wav"), error), 0);
  // The error names the final path, not the temporary one, followed by the system's error text.
  EXPECT_EQ(error, "cannot write '" + Path("missing/out.wav") + "': No such file or directory");
}

}  // namespace
