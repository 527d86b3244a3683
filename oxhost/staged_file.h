#pragma once

#include <string>
#include <vector>

namespace orvex::oxhost {

// A file written under a temporary name beside its final path and renamed to
// that path only when complete; unless committed, the temporary file is
// removed again, so a failed run neither leaves a partial file nor touches an
// existing one. Every message names the final path, the one the user gave.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file ".<name>.<tag>-XXXXXX" in the final path's
  // directory; returns its open descriptor, or -1 with `error` set. Files
  // that only help to make another (a trace for a plot) take the final path
  // of that other with a tag of their own and are never committed.
  int Create(const std::string& final_path, std::string& error, const char* tag = "part");
  const std::string& temporary_path() const { return temporary_path_; }
  const std::string& final_path() const { return final_path_; }
  // Renames the (closed) temporary file to the final path.
  bool Commit(std::string& error);

 private:
  friend bool CommitTogether(const std::vector<StagedFile*>& files, std::string& error);
  void KeepExisting();
  void Restore();

  std::string final_path_;
  std::string target_path_;  // the final path with its symbolic links followed
  std::string temporary_path_;
  std::string kept_path_;  // a second link to the file that was at the final path
  bool committed_ = false;
};

// Renames all closed temporary files into place or none: each file already
// at a final path is kept under a second name until every rename has
// succeeded, and a failing rename puts back what the earlier ones replaced.
bool CommitTogether(const std::vector<StagedFile*>& files, std::string& error);

}  // namespace orvex::oxhost
