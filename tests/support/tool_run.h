// Running command-line programs from tests, a scratch folder for their files,
// and audio files read and written through libsndfile.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace oxtest {

struct ToolRun {
  int code = -1;  // the exit code, or 128 + the signal that ended the program
  std::string out;
  std::string err;
};

// A folder of its own under the test's temporary folder, removed with its
// files (not its subfolders' contents) when the object ends.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, "." and ".." left out.
  std::set<std::string> Entries() const;

 private:
  std::string path_;
};

// Runs `command` (its first element a program path, or a name looked up on
// PATH) with `environment` added to this program's ("NAME=value"), and
// returns its exit code and what it printed. Output goes through files in
// `scratch`, which are removed again.
ToolRun RunTool(const std::vector<std::string>& command, const ScratchFolder& scratch,
                const std::vector<std::string>& environment = {});

// `command` as it runs here: in a cross build, through the emulator that
// runs the tests, told the variables of `environment` ("NAME=value") too:
// qemu-user makes the program's environment from its own, where a later
// entry of a name replaces an earlier one, so that a variable put in front
// of this program's would otherwise lose.
std::vector<std::string> ToolCommand(const std::vector<std::string>& command,
                                     const std::vector<std::string>& environment = {});

// A test of one command-line program (its path given by the test): runs of
// it, with its files in a scratch folder of the test's own.
class ToolTest : public ::testing::Test {
 protected:
  explicit ToolTest(std::string tool) : tool_(std::move(tool)) {}

  std::string Path(const std::string& name) const { return scratch_.Path(name); }
  // The program with `args` after its path.
  ToolRun Run(const std::vector<std::string>& args) const;

  ScratchFolder scratch_;

 private:
  std::string tool_;
};

// `text` quoted as one word for sh.
std::string ShellWord(const std::string& text);
// `command` as sh would run it from a script: its words quoted, through the
// emulator in a cross build (ToolCommand).
std::string ShellCommand(const std::vector<std::string>& command);

std::string ReadText(const std::string& path);

struct Audio {
  int channels = 0;
  int rate = 0;
  std::vector<float> frames;  // interleaved
  float At(std::size_t frame, int channel) const { return frames[frame * channels + channel]; }
  std::size_t size() const { return channels ? frames.size() / channels : 0; }
};

// Any file libsndfile reads; a failure is a test failure and an empty Audio.
Audio ReadAudio(const std::string& path);
// A 32-bit float WAV file.
void WriteAudio(const std::string& path, const Audio& audio);

}  // namespace oxtest
