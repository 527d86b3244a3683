// Loads a real module library and drives its module through the host
// library, with pin values given as a user writes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/module_host.h"

namespace oxtest {

// Owns the library and the host loaded from it. A failed load is reported as a non-fatal test
// failure, and the host stays null when the library did not load, so callers must check `host`
// before using it.
struct HostRig {
  std::unique_ptr<orvex::ModuleLibrary> library;
  std::unique_ptr<orvex::ModuleHost> host;

  explicit HostRig(const char* path) {
    std::string error;
    library = orvex::ModuleLibrary::Load(path, error);
    EXPECT_TRUE(library) << error;
    if (library) host = orvex::ModuleHost::Load(*library, error);
    EXPECT_TRUE(host) << error;
  }
  // Releases the host before the library it was loaded from.
  ~HostRig() { host.reset(); }

  // Returns -1 after a failed expectation when no pin matches, and that -1 then flows on into
  // `SetInitialValue` or `ScheduleChange`.
  int32_t Pin(const std::string& name) {
    std::string error;
    const orvex::PinDescription* pin = host->FindPin(name, error);
    EXPECT_NE(pin, nullptr) << error;
    return pin ? pin->number : -1;
  }
  // Parses the text by the rules of the named pin's description, so choice labels and numbers are
  // accepted as a user types them. On failure a default `PinValue` comes back.
  orvex::PinValue Value(const std::string& name, const std::string& text) {
    std::string error;
    orvex::PinValue value;
    const orvex::PinDescription* pin = host->FindPin(name, error);
    EXPECT_TRUE(pin && orvex::ParsePinValue(*pin, text, value, error)) << error;
    return value;
  }
  void Set(const std::string& name, const std::string& text) {
    std::string error;
    EXPECT_TRUE(host->SetInitialValue(Pin(name), Value(name, text), error)) << error;
  }
  // Takes an absolute sample clock, not an offset within a block.
  void ChangeAt(int64_t clock, const std::string& name, const std::string& text) {
    std::string error;
    EXPECT_TRUE(host->ScheduleChange(clock, Pin(name), Value(name, text), error)) << error;
  }
};

}  // namespace oxtest
