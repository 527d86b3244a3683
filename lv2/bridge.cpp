// The LV2 entry points of the bridge binary. Each only finds its object and
// forwards; nothing is thrown back to the host, and a failure is answered
// with null. Each that does more than store or hand out an address runs in
// the libraries' own floating-point state and gives the host's back on
// return: the controls' conversions (a default read from its text, a tenth
// of a control value narrowed to float) round the same whatever rounding
// mode the host left set.
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "lv2/bridge_instance.h"
#include "lv2/bundle_catalogue.h"
#include "platform/audio_float_state.h"

namespace {

using oxlv2::BridgeInstance;

BridgeInstance* Instance(LV2_Handle handle) {
  return static_cast<BridgeInstance*>(handle);
}

// Errors go to the host's log, which hosts show where they show messages;
// without one, to standard error.
void Complain(LV2_Log_Logger& logger, const char* uri, const char* error) {
  lv2_log_error(&logger, "%s: %s\n", uri, error);
}

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double sample_rate, const char*,
                       const LV2_Feature* const* features) {
  const AudioFloatState float_state;
  const auto* entry = reinterpret_cast<const oxlv2::PluginEntry*>(descriptor);
  LV2_Log_Logger logger = oxlv2::HostLogger(features);
  try {
    std::string error;
    auto instance = BridgeInstance::Create(entry->library_path, sample_rate, features, error);
    if (!instance) Complain(logger, descriptor->URI, error.c_str());
    return instance.release();
  } catch (const std::exception& failure) {
    Complain(logger, descriptor->URI, failure.what());
  } catch (...) {
    Complain(logger, descriptor->URI, "instantiation failed");
  }
  return nullptr;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  Instance(handle)->ConnectPort(port, data);
}

void Activate(LV2_Handle handle) {
  const AudioFloatState float_state;
  BridgeInstance& instance = *Instance(handle);
  try {
    std::string error;
    if (!instance.Activate(error)) Complain(instance.logger(), "orvex bridge", error.c_str());
  } catch (const std::exception& failure) {
    Complain(instance.logger(), "orvex bridge", failure.what());
  } catch (...) {
    Complain(instance.logger(), "orvex bridge", "activation failed");
  }
}

void Run(LV2_Handle handle, uint32_t count) {
  const AudioFloatState float_state;
  Instance(handle)->Run(count);
}

void Deactivate(LV2_Handle handle) {
  const AudioFloatState float_state;
  Instance(handle)->Deactivate();
}

void Cleanup(LV2_Handle handle) {
  const AudioFloatState float_state;
  delete Instance(handle);
}

const void* ExtensionData(const char*) {
  return nullptr;
}

const LV2_Descriptor kEntryPoints = {nullptr, Instantiate, ConnectPort, Activate,
                                     Run,     Deactivate,  Cleanup,     ExtensionData};

// What lv2_lib_descriptor hands out: the descriptor, whose handle is the
// object itself, and the bundle's plug-ins.
struct Library {
  Library(const std::string& bundle_path, void (*cleanup)(LV2_Lib_Handle),
          const LV2_Descriptor* (*get_plugin)(LV2_Lib_Handle, uint32_t))
      : descriptor{this, sizeof(LV2_Lib_Descriptor), cleanup, get_plugin},
        catalogue(bundle_path, kEntryPoints) {}
  LV2_Lib_Descriptor descriptor;
  oxlv2::BundleCatalogue catalogue;
};

// Hosts ask lv2_lib_descriptor again each time they load the bundle (lilv at
// every instantiation) and some never call the descriptor's cleanup, so one
// Library per bundle path is made on the first call and kept as long as this
// binary stays loaded; cleanup leaves it alone. The discovery entries are
// not audio-thread calls, so the lock is allowed.
std::mutex libraries_mutex;
std::map<std::string, std::unique_ptr<Library>> libraries;

void CleanupLibrary(LV2_Lib_Handle) {}

const LV2_Descriptor* GetPlugin(LV2_Lib_Handle handle, uint32_t index) {
  return static_cast<Library*>(handle)->catalogue.Descriptor(index);
}

const LV2_Lib_Descriptor* LibraryFor(const char* bundle_path) {
  std::lock_guard<std::mutex> lock(libraries_mutex);
  auto& library = libraries[bundle_path];
  if (!library) library = std::make_unique<Library>(bundle_path, CleanupLibrary, GetPlugin);
  return &library->descriptor;
}

// The folder this binary lies in, for hosts that ask lv2_descriptor, which
// is not told the bundle; empty when it cannot be found.
std::string OwnBundle() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&GetPlugin), &info) == 0 || !info.dli_fname) return "";
  const std::string file = info.dli_fname;
  const auto slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace

// The older discovery entry: the same plug-ins, found beside this binary.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  const AudioFloatState float_state;
  try {
    static const oxlv2::BundleCatalogue catalogue(OwnBundle(), kEntryPoints);
    return catalogue.Descriptor(index);
  } catch (...) {
    return nullptr;
  }
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Lib_Descriptor* lv2_lib_descriptor(const char* bundle_path,
                                                                          const LV2_Feature* const*) {
  if (!bundle_path) return nullptr;
  const AudioFloatState float_state;
  try {
    return LibraryFor(bundle_path);
  } catch (...) {
    return nullptr;
  }
}
