/*
 * Load makes a fresh directory under the system temporary directory with mkdtemp, copies the
 * library file into it under its own filename, loads that copy and asks which interface generation
 * it exports. Any failure removes the directory and returns null with `error` set. A replica owns
 * both the directory and the loaded library, and its destructor releases the library before
 * deleting the directory.
 */
#include "fuzz/library_replica.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "host/module_boundary.h"

namespace oxfuzz {

std::unique_ptr<LibraryReplica> LibraryReplica::Load(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  std::string pattern = (fs::temp_directory_path(failure) / "ox-replica-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so from here on `pattern` holds the name of the
  // directory it created.
  if (failure || mkdtemp(pattern.data()) == nullptr) {
    error = "no temporary directory for a copy of " + path;
    return nullptr;
  }
  const fs::path copy = fs::path(pattern) / fs::path(path).filename();
  fs::copy_file(path, copy, failure);
  if (failure) {
    error = "cannot copy " + path + ": " + failure.message();
    fs::remove_all(pattern, failure);
    return nullptr;
  }
  auto library = orvex::ModuleLibrary::Load(copy.string(), error);
  if (!library) {
    fs::remove_all(pattern, failure);
    return nullptr;
  }
  const int generation = orvex::ExportedGeneration(*library);
  // A generation of 0 is taken as no usable entry, so the loaded copy is dropped together with its
  // directory.
  if (generation == 0) {
    error = path + " exports no module entry";
    fs::remove_all(pattern, failure);
    return nullptr;
  }
  return std::unique_ptr<LibraryReplica>(new LibraryReplica(pattern, std::move(library), generation));
}

LibraryReplica::LibraryReplica(std::string directory, std::unique_ptr<orvex::ModuleLibrary> library,
                               int generation)
    : directory_(std::move(directory)), library_(std::move(library)), generation_(generation) {}

// The loaded image no longer needs its file.
LibraryReplica::~LibraryReplica() {
  // The library is released before its directory is removed, so the file is not deleted while this
  // object still holds its image.
  library_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace oxfuzz
