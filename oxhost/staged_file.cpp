#include "oxhost/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvex::oxhost {

namespace {

std::string CannotWrite(const std::string& path) {
  return "cannot write '" + path + "': " + std::strerror(errno);
}

// The file a path names in the end: a symbolic link is followed (a relative
// target from the link's folder) until a path that is no link, which need
// not exist yet. False when the links go round in circles.
bool FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::vector<char> text(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    const ssize_t length = readlink(target.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return false;
    const std::string next(text.data(), static_cast<std::size_t>(length));
    const auto slash = target.rfind('/');
    target = next[0] == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
  }
  errno = ELOOP;
  return false;
}

// An existing file the user may not write is not replaced, though the
// folder would let a rename do it: the file was made read-only on purpose.
// The test is the kernel's own for this user (faccessat with the effective
// ids) and, because that lets root write anything, also that some write
// permission bit is set, as `ls -l` shows it and sox expects.
bool MayReplace(const std::string& target, const std::string& final_path, std::string& error) {
  struct stat status;
  if (stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return true;
  const bool writable = faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 &&
                        (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (writable) return true;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  error = "cannot write '" + final_path + "': it is read-only (mode " + mode +
          "); make it writable (chmod u+w) or choose another path";
  return false;
}

}  // namespace

StagedFile::~StagedFile() {
  if (!temporary_path_.empty() && !committed_) unlink(temporary_path_.c_str());
  if (!kept_path_.empty()) unlink(kept_path_.c_str());
}

int StagedFile::Create(const std::string& final_path, std::string& error, const char* tag) {
  final_path_ = final_path;
  if (!FollowLinks(final_path, target_path_)) {
    error = CannotWrite(final_path);
    return -1;
  }
  if (!MayReplace(target_path_, final_path, error)) return -1;
  // Staged beside the file the path leads to, so that the rename replaces
  // that file and leaves a link on the way as it is.
  auto slash = target_path_.rfind('/');
  std::string directory = slash == std::string::npos ? "" : target_path_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target_path_ : target_path_.substr(slash + 1);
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
  if (std::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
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
  if (lstat(target_path_.c_str(), &existing) != 0) return;
  std::string kept = temporary_path_ + ".kept";
  if (link(target_path_.c_str(), kept.c_str()) == 0) kept_path_ = kept;
}

// Undoes a commit: the kept file goes back to the final path, or the final
// path is emptied again. Should even that rename fail, the earlier file is
// left under its kept name rather than removed.
void StagedFile::Restore() {
  if (!committed_) return;
  committed_ = false;
  temporary_path_.clear();
  if (kept_path_.empty()) {
    unlink(target_path_.c_str());
    return;
  }
  std::rename(kept_path_.c_str(), target_path_.c_str());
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
