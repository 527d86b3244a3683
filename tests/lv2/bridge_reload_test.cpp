// Hosts that scan or reload plug-ins load the bundle's binary again and
// again. lilv does it at every instantiation that finds the binary closed:
// it opens the binary, asks lv2_lib_descriptor, instantiates, and when the
// instance is freed closes the binary, never calling the library
// descriptor's cleanup. This test makes those same calls on the binary many
// times over; the heap in use after 60 cycles must be what it was after 10.
//
// The heap is measured by glibc's own tally (mallinfo2), which counts every
// byte in use whichever allocation function got it (C's or C++'s, in any
// library), so nothing depends on intercepting the right symbols, and on one
// thread the tally is exact. What grows by itself is kept out of it: lilv
// (its world grows a little at every load of its own), the dynamic loader's
// bookkeeping, which may grow when a library is loaded anew and is given
// back only when the program ends (so the test holds the binary and the
// module library loaded from start to end, while every cycle opens and
// closes them as lilv does), and the chunks a thread keeps for reuse.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <malloc.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

constexpr uint32_t kChorusPorts = 20, kOutL = 2, kDry = 10;

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// One cycle as lilv makes it: the binary opened, the chorus instantiated,
// run for a block of input with only the dry signal, freed, and the binary
// closed. The block's output must be the input at the dry level.
void LoadRunAndUnload() {
  const std::string bundle = OX_LV2_BUNDLE;
  void* binary = dlopen((bundle + "/orvex_bridge.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(binary, nullptr) << dlerror();
  const auto lib_descriptor =
      reinterpret_cast<LV2_Lib_Descriptor_Function>(dlsym(binary, "lv2_lib_descriptor"));
  ASSERT_NE(lib_descriptor, nullptr);
  const LV2_Lib_Descriptor* library = lib_descriptor((bundle + "/").c_str(), nullptr);
  ASSERT_NE(library, nullptr);
  const LV2_Descriptor* chorus = nullptr;
  for (uint32_t i = 0; const LV2_Descriptor* plugin = library->get_plugin(library->handle, i); ++i) {
    if (std::string(plugin->URI) == "urn:orvex:chorus") chorus = plugin;
  }
  ASSERT_NE(chorus, nullptr);
  LV2_Handle instance = chorus->instantiate(chorus, 48000.0, bundle.c_str(), nullptr);
  ASSERT_NE(instance, nullptr);
  constexpr uint32_t kFrames = 256;
  std::vector<float> ports(kChorusPorts, 0.0f);
  std::vector<std::vector<float>> audio(4, std::vector<float>(kFrames, 0.5f));
  ports[kDry] = 10.0f;
  for (uint32_t port = 0; port < kChorusPorts; ++port) {
    chorus->connect_port(instance, port, port < audio.size() ? audio[port].data() : &ports[port]);
  }
  chorus->activate(instance);
  chorus->run(instance, kFrames);
  chorus->deactivate(instance);
  chorus->cleanup(instance);
  EXPECT_EQ(audio[kOutL].back(), 0.5f);
  dlclose(binary);
}

// `cycles` cycles on a thread of their own: the chunks a thread keeps for
// reuse (glibc's per-thread cache, which its tally counts as in use) go back
// to the heap when the thread ends.
void LoadRunAndUnloadOnAThread(int cycles) {
  std::thread thread([cycles] {
    for (int cycle = 0; cycle < cycles; ++cycle) LoadRunAndUnload();
  });
  thread.join();
}

TEST(BridgeReloadTest, LoadingTheBinaryAgainAndAgainLeavesNoMemoryBehind) {
  const std::string bundle = OX_LV2_BUNDLE;
  void* held[] = {dlopen((bundle + "/orvex_bridge.so").c_str(), RTLD_NOW | RTLD_LOCAL),
                  dlopen((bundle + "/modules/chorus.so").c_str(), RTLD_NOW | RTLD_LOCAL)};
  ASSERT_NE(held[0], nullptr) << dlerror();
  ASSERT_NE(held[1], nullptr) << dlerror();
  LoadRunAndUnloadOnAThread(10);
  const std::size_t after_ten = HeapInUse();
  LoadRunAndUnloadOnAThread(50);
  const std::size_t after_sixty = HeapInUse();
  EXPECT_LE(after_sixty, after_ten) << "grew by " << after_sixty - after_ten << " bytes over 50 cycles";
  for (void* binary : held) dlclose(binary);
}

#else

TEST(BridgeReloadTest, LoadingTheBinaryAgainAndAgainLeavesNoMemoryBehind) {
  GTEST_SKIP() << "the sanitizers keep their own heap, which glibc's tally does not see";
}

#endif

}  // namespace
