#pragma once

#include <string>
#include <vector>

#include "oxhost/tool_failure.h"

namespace orvex::oxhost {

// The variable that puts folders of module libraries first in the search
// (colon-separated, as PATH).
inline constexpr char kModulePathVariable[] = "OXHOST_MODULE_PATH";

// A folder the search looks in, and why it is there.
struct ModuleFolder {
  std::string path;
  std::string why;  // "from OXHOST_MODULE_PATH", "your folder", "installed beside oxhost", ...
};

// The folders a module name is looked up in, in order: each folder of
// `module_path` (the variable's value, null when it is not set), the user's
// ~/.local/lib/orvex-modules (`home` null: none), then, beside the tool
// (`tool` is its own path), ../lib/orvex-modules (an installed package:
// /usr/bin/oxhost finds /usr/lib/orvex-modules) and ../modules (the
// unpacked Linux tarball).
std::vector<ModuleFolder> ModuleFolders(const char* module_path, const char* home, const std::string& tool);

// Whether the text names a file rather than a module: it holds a '/' or
// ends in an extension ("chorus.so", "./chorus", "build/lib/chorus.so").
bool IsLibraryPath(const std::string& text);

// The module library's file name for a module name ("chorus.so").
std::string LibraryFileName(const std::string& name);

// A module given by name becomes the path of the first library of that name
// in `folders`; a path stays as given. A name found nowhere is a failure
// (exit 4) that lists where the search looked and the modules it saw there.
bool FindModuleLibrary(const std::vector<ModuleFolder>& folders, std::string& library, Failure& failure);

// FindModuleLibrary over this process's folders (its environment, its home
// and where its program file lies).
bool ResolveModuleLibrary(std::string& library, Failure& failure);

}  // namespace orvex::oxhost
