/*
 * Checks the paths a render names before any work is done. It gathers the input and each output
 * with the option that named it, and gives every path a FileIdentity. It then fails on the first
 * output that matches an earlier path, then on any output that is an existing directory, then on a
 * plot name that is neither .png nor .svg. This order decides which failure a command with several
 * faults reports.
 */
#include "oxhost/render_paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "oxhost/signal_trace.h"

namespace orvex::oxhost {

namespace {

// The path is held by reference, so a NamedPath is only valid while the Command it came from is
// alive.
struct NamedPath {
  const char* option;
  const std::string& path;
};

// What a path names: an existing file by its device and inode (so that
// other paths and links to it compare equal), a file yet to be made by its
// directory's resolved path and its name.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string location;

  bool operator==(const FileIdentity& other) const {
    if (exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode : location == other.location;
  }
};

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
  }
  auto slash = path.rfind('/');
  // A bare name lies in "." and "/name" lies in "/": "out.wav" gives directory "." and name
  // "out.wav".
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char resolved[PATH_MAX];
  // A directory that cannot be resolved is kept as written, so two such paths compare equal only
  // when they are spelled alike.
  identity.location = realpath(directory.c_str(), resolved) ? std::string(resolved) + "/" : directory + "/";
  identity.location += slash == std::string::npos ? path : path.substr(slash + 1);
  return identity;
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Named(const NamedPath& named) {
  return std::string(named.option) + " '" + named.path + "'";
}

}  // namespace

bool CheckRenderPaths(const Command& command, Failure& failure) {
  std::vector<NamedPath> files;
  if (!command.input.empty()) files.push_back({"-i", command.input});
  const std::size_t first_output = files.size();
  files.push_back({"-o", command.output});
  if (!command.csv.empty()) files.push_back({"--csv", command.csv});
  if (!command.plot.empty()) files.push_back({"--plot", command.plot});

  std::vector<FileIdentity> identities;
  for (const NamedPath& file : files) identities.push_back(IdentityOf(file.path));
  // Each output is compared with every path before it, the input included; "-i a.wav -o a.wav"
  // reports "-o 'a.wav' and -i 'a.wav' are the same file".
  for (std::size_t later = first_output; later < files.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (identities[earlier] == identities[later]) {
        return failure.Set(kExitUsage,
                           Named(files[later]) + " and " + Named(files[earlier]) + " are the same file");
      }
    }
  }
  for (std::size_t output = first_output; output < files.size(); ++output) {
    if (IsDirectory(files[output].path)) {
      return failure.Set(kExitFile, "cannot write '" + files[output].path + "': it is a directory");
    }
  }
  if (!command.plot.empty() && PictureFormat(command.plot).empty()) {
    return failure.Set(kExitUsage, "--plot '" + command.plot +
                                       "': name the picture .png or .svg (the format gnuplot draws it in)");
  }
  return true;
}

}  // namespace orvex::oxhost
