/*
 * Turns a module name into a library path by looking for the name plus .so in an ordered list of
 * folders. The folders are those in OXHOST_MODULE_PATH, then the user's folder under home, then
 * two folders relative to the tool's own file. A text that already looks like a path passes
 * through untouched. When the name is found nowhere, the failure message lists every folder
 * searched and every module name seen in them.
 */
#include "oxhost/module_search.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace orvex::oxhost {

namespace {

namespace fs = std::filesystem;

constexpr char kLibraryExtension[] = ".so";

// The program's own file, links resolved, as the kernel knows it; empty when
// it cannot say.
std::string ToolPath() {
  std::error_code error;
  const fs::path tool = fs::read_symlink("/proc/self/exe", error);
  // An empty result leaves out the two folders that are found relative to the tool.
  return error ? std::string() : tool.string();
}

const char* HomeFolder() {
  // An empty HOME counts as unset and falls back to the password database. When neither gives a
  // folder, no user folder is searched.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr ? user->pw_dir : nullptr;
}

// The module names of the libraries in the folder ("chorus" for chorus.so).
void AddModulesIn(const std::string& folder, std::set<std::string>& names) {
  std::error_code error;
  // With the error_code form, a folder that cannot be opened gives an ended iterator and adds
  // nothing.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::error_code kind_error;
    // Only regular files whose extension is exactly .so are counted. The names go into a set, so a
    // module present in several folders is listed once, and the list comes out sorted.
    if (entry.path().extension() == kLibraryExtension && entry.is_regular_file(kind_error)) {
      names.insert(entry.path().stem().string());
    }
  }
}

}  // namespace

std::vector<ModuleFolder> ModuleFolders(const char* module_path, const char* home, const std::string& tool) {
  std::vector<ModuleFolder> folders;
  if (module_path != nullptr) {
    const std::string list = module_path;
    std::string::size_type start = 0;
    // Empty entries, as in "a::b" or a trailing colon, are skipped.
    while (start <= list.size()) {
      const auto colon = list.find(':', start);
      const std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!folder.empty()) folders.push_back({folder, std::string("from ") + kModulePathVariable});
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (home != nullptr && *home != '\0') {
    // lexically_normal folds the "." and ".." parts as text, without touching the file system.
    folders.push_back({(fs::path(home) / ".local/lib/orvex-modules").lexically_normal().string(), "your folder"});
  }
  if (!tool.empty()) {
    const fs::path bin = fs::path(tool).parent_path();
    folders.push_back({(bin / "../lib/orvex-modules").lexically_normal().string(), "installed beside oxhost"});
    folders.push_back({(bin / "../modules").lexically_normal().string(), "the unpacked package's"});
  }
  return folders;
}

bool IsLibraryPath(const std::string& text) {
  // A bare name that contains a dot counts as a path. For example, "chorus.v2" is taken as a file
  // and never searched for.
  return text.find('/') != std::string::npos || fs::path(text).has_extension();
}

std::string LibraryFileName(const std::string& name) {
  return name + kLibraryExtension;
}

bool FindModuleLibrary(const std::vector<ModuleFolder>& folders, std::string& library, Failure& failure) {
  // An empty text, like a path, is returned unchanged without any search.
  if (library.empty() || IsLibraryPath(library)) return true;
  const std::string file = LibraryFileName(library);
  for (const ModuleFolder& folder : folders) {
    const fs::path candidate = fs::path(folder.path) / file;
    std::error_code error;
    // Only a regular file qualifies, and the first folder in order wins.
    if (fs::is_regular_file(candidate, error)) {
      library = candidate.string();
      return true;
    }
  }
  std::string message = "no module '" + library + "' (" + file + ") where oxhost looks for modules:";
  std::set<std::string> seen;
  for (const ModuleFolder& folder : folders) {
    message += "\n  " + folder.path + " (" + folder.why + ")";
    // The folders are listed even when they are missing or unreadable, since AddModulesIn silently
    // skips those.
    AddModulesIn(folder.path, seen);
  }
  if (folders.empty()) message += "\n  (no folder)";
  std::string names;
  for (const std::string& name : seen) names += (names.empty() ? "" : ", ") + name;
  // The message changes depending on whether any module was seen at all: with none, it suggests a
  // path or the variable instead of listing names.
  message += names.empty() ? "\nnone holds a module library; give a library's path, or set " +
                                 std::string(kModulePathVariable)
                           : "\nmodules there: " + names;
  return failure.Set(kExitModule, message);
}

bool ResolveModuleLibrary(std::string& library, Failure& failure) {
  // This is the same test FindModuleLibrary makes. Doing it first means the environment, home and
  // /proc are not read when a path is given.
  if (library.empty() || IsLibraryPath(library)) return true;
  return FindModuleLibrary(ModuleFolders(std::getenv(kModulePathVariable), HomeFolder(), ToolPath()), library,
                           failure);
}

}  // namespace orvex::oxhost
