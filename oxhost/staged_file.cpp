#include "oxhost/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvex::oxhost {

namespace {

std::string CannotWrite(const std::string& path) {
  return "cannot write '" + path + "': " + std::strerror(errno);
}

}  // namespace

StagedFile::~StagedFile() {
  if (!temporary_path_.empty() && !committed_) unlink(temporary_path_.c_str());
  if (!kept_path_.empty()) unlink(kept_path_.c_str());
}

int StagedFile::Create(const std::string& final_path, std::string& error, const char* tag) {
  final_path_ = final_path;
  auto slash = final_path.rfind('/');
  std::string directory = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  if (name.empty()) {
    error = "'" + final_path + "' names no file";
    return -1;
  }
  std::string pattern = directory + "." + name + "." + tag + "-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  int descriptor = mkstemp(path.data());
  if (descriptor < 0) {
    error = CannotWrite(final_path);
    return -1;
  }
  temporary_path_ = path.data();
  // mkstemp makes the file private; the result gets the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(descriptor, 0666 & ~mask) != 0) {
    error = CannotWrite(final_path);
    close(descriptor);
    return -1;
  }
  return descriptor;
}

bool StagedFile::Commit(std::string& error) {
  if (std::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    error = CannotWrite(final_path_);
    return false;
  }
  committed_ = true;
  return true;
}

// A hard link, so the file itself (its bytes, owner and permissions) stays
// as it is. Where the file system has no hard links nothing is kept, and a
// later failure cannot put that file back.
void StagedFile::KeepExisting() {
  struct stat existing;
  if (lstat(final_path_.c_str(), &existing) != 0) return;
  std::string kept = temporary_path_ + ".kept";
  if (link(final_path_.c_str(), kept.c_str()) == 0) kept_path_ = kept;
}

// Undoes a commit: the kept file goes back to the final path, or the final
// path is emptied again. Should even that rename fail, the earlier file is
// left under its kept name rather than removed.
void StagedFile::Restore() {
  if (!committed_) return;
  committed_ = false;
  temporary_path_.clear();
  if (kept_path_.empty()) {
    unlink(final_path_.c_str());
    return;
  }
  std::rename(kept_path_.c_str(), final_path_.c_str());
  kept_path_.clear();
}

bool CommitTogether(const std::vector<StagedFile*>& files, std::string& error) {
  for (StagedFile* file : files) file->KeepExisting();
  for (StagedFile* file : files) {
    if (file->Commit(error)) continue;
    for (StagedFile* done : files) done->Restore();
    return false;
  }
  return true;
}

}  // namespace orvex::oxhost
