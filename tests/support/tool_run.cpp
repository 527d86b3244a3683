/*
 * Runs external programs for tests and reads and writes audio files. RunTool builds the argument
 * list through ToolCommand, which puts the emulator in front of target ELF programs in a cross
 * build. It spawns the program with its output sent to files in a ScratchFolder, waits for it,
 * then reads and deletes those files. ScratchFolder makes a unique folder with mkdtemp and removes
 * its plain files and itself when destroyed; ToolTest owns one per test. Failures become gtest
 * expectations rather than ending the program.
 */
#include "tests/support/tool_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// The parent's environment, copied into the child's after the test's own variables.
extern char** environ;

namespace oxtest {

ScratchFolder::ScratchFolder() {
  std::string pattern = ::testing::TempDir() + "ox_scratch_XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
  // than the string's data.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  EXPECT_NE(mkdtemp(path.data()), nullptr);
  path_ = path.data();
}

ScratchFolder::~ScratchFolder() {
  // unlink fails on a subfolder, so one left behind also makes the rmdir below fail.
  for (const std::string& name : Entries()) unlink(Path(name).c_str());
  rmdir(path_.c_str());
}

std::set<std::string> ScratchFolder::Entries() const {
  std::set<std::string> names;
  if (DIR* directory = opendir(path_.c_str())) {
    while (dirent* entry = readdir(directory)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(directory);
  }
  return names;
}

ToolRun ToolTest::Run(const std::vector<std::string>& args) const {
  std::vector<std::string> command = {tool_};
  command.insert(command.end(), args.begin(), args.end());
  return RunTool(command, scratch_);
}

std::string ShellWord(const std::string& text) {
  std::string quoted = "'";
  // Each quote closes the word, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ShellCommand(const std::vector<std::string>& command) {
  std::string line;
  // Words are joined by single spaces, each quoted on its own, including the emulator's words.
  for (const std::string& word : ToolCommand(command)) line += (line.empty() ? "" : " ") + ShellWord(word);
  return line;
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

#ifdef OX_TOOL_EMULATOR
namespace {

// Whether `program` is a file built for the target: an ELF file for another
// machine than this one's (the machine's own programs, sox or man, run as
// they are).
bool BuiltForTarget(const std::string& program) {
  std::ifstream file(program, std::ios::binary);
  unsigned char header[20] = {};
  // A file shorter than the 20 header bytes, or one that can't be opened, counts as not built for
  // the target.
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return false;
  // Reads the 16-bit ELF e_machine field at offset 18 as little-endian.
  const int machine = header[18] | (header[19] << 8);
  constexpr int kAArch64 = 183;
  return machine == kAArch64;
}

}  // namespace
#endif

std::vector<std::string> ToolCommand(const std::vector<std::string>& command,
                                     const std::vector<std::string>& environment) {
  std::vector<std::string> all;
#ifdef OX_TOOL_EMULATOR
  // A cross build's program runs through the emulator, as the test does.
  if (command.empty() || !BuiltForTarget(command[0])) return command;
  std::istringstream emulator(OX_TOOL_EMULATOR);
  // The emulator setting is split on newlines, and each line becomes one argument.
  for (std::string word; std::getline(emulator, word);) all.push_back(word);
  for (const std::string& variable : environment) {
    all.push_back("-E");
    all.push_back(variable);
  }
#else
  (void)environment;
#endif
  all.insert(all.end(), command.begin(), command.end());
  return all;
}

ToolRun RunTool(const std::vector<std::string>& command, const ScratchFolder& scratch,
                const std::vector<std::string>& environment) {
  std::vector<std::string> all = ToolCommand(command, environment);
  std::vector<char*> argv;
  // posix_spawnp takes non-const char*, so it points into `all`, which must outlive the spawn
  // call.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // A copy for the same reason: envp needs writable strings.
  std::vector<std::string> variables = environment;
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  // Test variables sit ahead of the inherited entries, so a same-named inherited entry comes later
  // in the list.
  for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
  envp.push_back(nullptr);

  const std::string out_path = scratch.Path(".stdout"), err_path = scratch.Path(".stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr are opened, truncated, on the scratch files rather than pipes,
  // so a chatty program can't block on a full pipe.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  ToolRun run;
  pid_t child = 0;
  int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(started, 0) << command[0];
  // A failed spawn returns code -1 and empty output.
  if (started != 0) return run;
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  // A program ended by signal 9 gives code 137.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadText(out_path);
  run.err = ReadText(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return run;
}

Audio ReadAudio(const std::string& path) {
  Audio audio;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return audio;
  audio.channels = info.channels;
  audio.rate = info.samplerate;
  // Interleaved storage: 100 stereo frames need 200 floats.
  audio.frames.resize(static_cast<std::size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(file, audio.frames.data(), info.frames), info.frames);
  sf_close(file);
  return audio;
}

void WriteAudio(const std::string& path, const Audio& audio) {
  SF_INFO info{};
  info.channels = audio.channels;
  info.samplerate = audio.rate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // ASSERT in a void function returns at once, so nothing is written after a failed open.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // size() counts frames, not floats, which is what sf_writef_float expects.
  auto frames = static_cast<sf_count_t>(audio.size());
  EXPECT_EQ(sf_writef_float(file, audio.frames.data(), frames), frames);
  sf_close(file);
}

}  // namespace oxtest
