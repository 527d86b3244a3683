// The bridge driven as an LV2 host drives it, through its library
// descriptor, against the host library driving the same module directly:
// any run lengths and in-place buffers give the module's own blocks,
// controls change at the first sample of a run, a sleeping module writes
// zeros, deactivation closes the instance and the announced block length
// is the module's block size.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/module_host.h"
#include "host/module_library.h"
#include "host/pin_value.h"
#include "lv2/bridge_instance.h"
#include "lv2/bundle_catalogue.h"
#include "lv2/port_layout.h"
#include "tests/lv2/bridge_rigs.h"
#include "tests/support/tool_run.h"

namespace {

using namespace oxtest;

class BridgeTest : public ::testing::Test {
 protected:
  BridgeBinary binary_{OX_LV2_BUNDLE};
};

TEST_F(BridgeTest, OffersOnePluginPerModuleLibraryOfItsBundle) {
  ASSERT_TRUE(binary_.loaded());
  EXPECT_EQ(binary_.Uris(), (std::vector<std::string>{"urn:orvex:chorus", "urn:orvex:drift"}));
  EXPECT_EQ(binary_.Find("urn:orvex:other"), nullptr);
}

// Hosts that ask the older entry, which is not told the bundle, get the same
// plug-ins, found beside the binary.
TEST_F(BridgeTest, TheOlderEntryFindsThePluginsBesideTheBinary) {
  const auto descriptors = binary_.OlderEntryDescriptors();
  ASSERT_EQ(descriptors.size(), 2u);
  EXPECT_STREQ(descriptors[0]->URI, "urn:orvex:chorus");
  EXPECT_STREQ(descriptors[1]->URI, "urn:orvex:drift");
  EXPECT_EQ(std::string(reinterpret_cast<const oxlv2::PluginEntry*>(descriptors[1])->library_path),
            std::string(OX_LV2_BUNDLE) + "/modules/drift.so");
  const LV2_Feature* none[] = {nullptr};
  LV2_Handle instance = descriptors[0]->instantiate(descriptors[0], kRate, OX_LV2_BUNDLE, none);
  ASSERT_NE(instance, nullptr);
  descriptors[0]->cleanup(instance);
}

TEST(BundleCatalogueTest, ListsTheModuleFolderAndRefusesWhatDoesNotLoad) {
  EXPECT_EQ(oxlv2::BundleCatalogue("/nonexistent", LV2_Descriptor{}).size(), 0u);
  oxtest::ScratchFolder bundle;
  ASSERT_EQ(mkdir(bundle.Path("modules").c_str(), 0755), 0);
  {
    std::ofstream(bundle.Path("modules/b_broken.so")) << "no library";
    std::ofstream(bundle.Path("modules/notes.txt")) << "not a library";
    oxlv2::BundleCatalogue catalogue(bundle.path() + "/", LV2_Descriptor{});
    ASSERT_EQ(catalogue.size(), 1u);
    const LV2_Descriptor* descriptor = catalogue.Descriptor(0);
    EXPECT_STREQ(descriptor->URI, "urn:orvex:b_broken");
    EXPECT_EQ(std::string(reinterpret_cast<const oxlv2::PluginEntry*>(descriptor)->library_path),
              bundle.path() + "/modules/b_broken.so");
    EXPECT_EQ(catalogue.Descriptor(1), nullptr);
    std::string error;
    EXPECT_EQ(oxlv2::BridgeInstance::Create(bundle.Path("modules/b_broken.so"), kRate, nullptr, error),
              nullptr);
    EXPECT_NE(error.find("cannot load module library"), std::string::npos) << error;
  }
  unlink(bundle.Path("modules/b_broken.so").c_str());
  unlink(bundle.Path("modules/notes.txt").c_str());
  rmdir(bundle.Path("modules").c_str());
}

TEST_F(BridgeTest, RefusesARateTheModuleCannotRunAt) {
  for (double rate : {0.0, -44100.0}) {
    Plugin plugin(binary_, "urn:orvex:chorus", rate);
    EXPECT_FALSE(plugin.ok()) << rate;
  }
}

// Whatever lengths the host runs, in place or not, the chorus writes what
// the host library's blocks of the module's block size give.
TEST_F(BridgeTest, ChorusRunsOfAnyLengthInPlaceOrNotGiveTheModulesBlocks) {
  const std::size_t length = 9000;
  const std::vector<std::vector<float>> inputs = {NoiseSignal(length, 1), NoiseSignal(length, 2)};
  const Settings settings = {{"wet", 8.0f}, {"rate1_hz", 1.2f}, {"mod1wave", 1.0f}, {"spread", 3.5f}};
  const auto expected = Reference(OX_CHORUS_LIBRARY, settings, kBlock).Render(inputs, length);
  const std::vector<std::vector<uint32_t>> patterns = {{1}, {1024}, {3000}, {7, 1, 500, 2048, 64}};
  for (const auto& lengths : patterns) {
    for (bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << "first run " << lengths[0] << (in_place ? ", in place" : ""));
      BridgeRig rig(binary_, "urn:orvex:chorus", OX_CHORUS_LIBRARY);
      ASSERT_TRUE(rig.ok());
      rig.Set(settings);
      rig.plugin().Activate();
      EXPECT_EQ(rig.Render(inputs, length, lengths, in_place), expected);
    }
  }
}

// A control changed between runs reaches the module at the first sample of
// the next run, as a change scheduled there; the host's bypass toggle
// (enabled 0) switches On|Off to OFF, which passes the input through.
TEST_F(BridgeTest, AControlChangeTakesEffectAtTheFirstSampleOfTheRun) {
  const std::size_t length = 4000, wet_at = 1200, off_at = 2100;
  const std::vector<std::vector<float>> inputs = {NoiseSignal(length, 3), NoiseSignal(length, 4)};
  Reference reference(OX_CHORUS_LIBRARY, {}, kBlock);
  std::string error;
  const auto& pins = reference.host().description().pins;
  ASSERT_TRUE(reference.host().ScheduleChange(wet_at, 9, orvex::PinValueFromNumber(pins[9], 2.0f), error));
  ASSERT_TRUE(reference.host().ScheduleChange(off_at, 18, orvex::PinValueFromNumber(pins[18], 1.0f), error));
  const auto expected = reference.Render(inputs, length);

  BridgeRig rig(binary_, "urn:orvex:chorus", OX_CHORUS_LIBRARY);
  ASSERT_TRUE(rig.ok());
  rig.plugin().Activate();
  rig.before_run = [&](std::size_t done) {
    if (done == wet_at) rig.Set({{"wet", 2.0f}});
    if (done == off_at) rig.Set({{"enabled", 0.0f}});
  };
  const auto outputs = rig.Render(inputs, length, {300});
  EXPECT_EQ(outputs, expected);
  for (std::size_t n = off_at; n < length; ++n) {
    ASSERT_EQ(outputs[0][n], inputs[0][n]) << n;
    ASSERT_EQ(outputs[1][n], inputs[1][n]) << n;
  }
}

// Runs shorter than the block still show the drift's published value only:
// a value, once replaced, never comes back from a part of the module's
// buffer that short runs left behind. Here each publication (every 64th
// call) comes in a short run, and the module has stopped writing its output
// before the next full-length run reads it.
TEST_F(BridgeTest, DriftShowsOnlyItsPublishedValuesWhateverTheRunLengths) {
  BridgeRig rig(binary_, "urn:orvex:drift", OX_DRIFT_LIBRARY);
  ASSERT_TRUE(rig.ok());
  rig.Set({{"active", 1.0f},
           {"analogue_drift_depth", 10.0f},
           {"analogue_drift_rate_s", 0.0f},
           {"update_output_rate", 64.0f}});
  rig.plugin().Activate();
  std::vector<uint32_t> lengths(12, 100);
  lengths.insert(lengths.end(), 51, 1024);
  lengths.push_back(100);
  const auto output = rig.Render({}, 700000, lengths)[0];
  std::vector<float> shown = {output[0]};
  for (float sample : output) {
    if (sample != shown.back()) shown.push_back(sample);
  }
  ASSERT_GT(shown.size(), 8u);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "a replaced value came back";
}

// Runs of the module's block size are the host library's blocks, for the
// drift too, whose steps follow its process calls.
TEST_F(BridgeTest, DriftRunsOfTheAnnouncedBlockLengthGiveTheModulesBlocks) {
  const Settings settings = {
      {"active", 1.0f}, {"analogue_drift_depth", 10.0f}, {"analogue_drift_rate_s", 3.0f}};
  for (int32_t block : {kBlock, 64}) {
    SCOPED_TRACE(block);
    const auto expected = Reference(OX_DRIFT_LIBRARY, settings, block).Render({}, 60000);
    oxtest::BlockLengthFeatures features(block);
    BridgeRig rig(binary_, "urn:orvex:drift", OX_DRIFT_LIBRARY, features.features());
    ASSERT_TRUE(rig.ok());
    rig.Set(settings);
    rig.plugin().Activate();
    EXPECT_EQ(rig.Render({}, 60000, {static_cast<uint32_t>(block)}), expected);
  }
}

TEST(AnnouncedBlockSizeTest, IsTheHostsMaximumBlockLengthHeldInRange) {
  EXPECT_EQ(oxlv2::AnnouncedBlockSize(nullptr), kBlock);
  const LV2_Feature* none[] = {nullptr};
  EXPECT_EQ(oxlv2::AnnouncedBlockSize(none), kBlock);
  struct Case {
    int32_t announced, block;
  };
  for (const Case& c : {Case{256, 256}, Case{1, 1}, Case{0, 1}, Case{-5, 1}, Case{1 << 30, 65536}}) {
    oxtest::BlockLengthFeatures features(c.announced);
    EXPECT_EQ(oxlv2::AnnouncedBlockSize(features.features()), c.block) << c.announced;
  }
}

// After Active OFF the drift asks to sleep; from then on the host's buffer
// gets zeros, whatever it held before the run.
TEST_F(BridgeTest, ASleepingModuleWritesZerosIntoTheHostsBuffer) {
  BridgeRig rig(binary_, "urn:orvex:drift", OX_DRIFT_LIBRARY);
  ASSERT_TRUE(rig.ok());
  rig.Set({{"active", 1.0f}, {"analogue_drift_depth", 10.0f}, {"update_output_rate", 1.0f}});
  rig.plugin().Activate();
  const std::size_t off_at = 5000;
  rig.before_run = [&](std::size_t done) {
    if (done == off_at) rig.Set({{"active", 0.0f}});
  };
  const auto output = rig.Render({}, 12000, {500})[0];
  EXPECT_NE(std::count(output.begin(), output.begin() + off_at, 0.0f), static_cast<long>(off_at))
      << "drifting";
  for (std::size_t n = off_at; n < output.size(); ++n) ASSERT_EQ(output[n], 0.0f) << n;
}

// Deactivation closes the module instance: runs write silence; activation
// starts a new one, which renders as the first did from the start.
TEST_F(BridgeTest, DeactivateSilencesAndActivateStartsAFreshInstance) {
  const std::size_t length = 3000;
  const std::vector<std::vector<float>> inputs = {NoiseSignal(length, 5), NoiseSignal(length, 6)};
  BridgeRig rig(binary_, "urn:orvex:chorus", OX_CHORUS_LIBRARY);
  ASSERT_TRUE(rig.ok());
  rig.Set({{"wet", 9.0f}});
  rig.plugin().Activate();
  const auto first = rig.Render(inputs, length, {256});
  rig.plugin().Deactivate();
  const auto silent = rig.Render(inputs, length, {256});
  for (const auto& channel : silent)
    EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0f), long(length));
  rig.plugin().Activate();
  EXPECT_EQ(rig.Render(inputs, length, {256}), first);
}

}  // namespace
