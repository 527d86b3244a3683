// Two instances of each library processing on two threads at once, as a
// host with several audio threads may do. The chorus instances share only
// the wavetable, so each thread's output equals a run alone, bit for bit.
// The drift instances share the library's random sequence, so which thread
// draws which value depends on timing: each output stays finite, within the
// drift's range, and moves. And chorus instances made and run on some
// threads while others destroy them. The ThreadSanitizer build (x64-linux-tsan) runs this test to
// find data races.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/ox_interfaces.h"
#include "tests/robustness/robustness_rig.h"

namespace oxtest {
namespace {

constexpr int32_t kBlock = 128;
constexpr int kBlocks = 400;

// The outputs of an instance opened at working controls over `blocks`
// blocks of noise, each block's first.
std::vector<float> RunBlocks(RecordRig& instance, uint32_t seed, int blocks) {
  OpenAt(instance, 44100.0f);
  SetWorkingControls(instance);
  Noise noise(seed);
  std::vector<float> outputs;
  for (int b = 0; b < blocks; ++b) {
    ProcessNoiseBlock(instance, noise, instance.capacity());
    for (int32_t pin : SampleOutputs(instance)) {
      const float* buffer = instance.Buffer(pin);
      outputs.insert(outputs.end(), buffer, buffer + instance.capacity());
    }
  }
  return outputs;
}

std::vector<float> RunAlone(Library library, uint32_t seed) {
  return RunBlocks(*NewInstance(library, kBlock), seed, kBlocks);
}

void RunTwoAtOnce(Library library, std::vector<float>& first, std::vector<float>& second) {
  LoadedLibrary(LibraryPath(library));  // loaded before the threads start
  std::thread other([&] { first = RunAlone(library, 1); });
  second = RunAlone(library, 2);
  other.join();
}

TEST(ConcurrentProcessingTest, TwoChorusInstancesOnTwoThreadsMatchRunsAlone) {
  std::vector<float> first, second;
  RunTwoAtOnce(Library::kChorus, first, second);
  EXPECT_EQ(first, RunAlone(Library::kChorus, 1));
  EXPECT_EQ(second, RunAlone(Library::kChorus, 2));
}

TEST(ConcurrentProcessingTest, TwoDriftInstancesOnTwoThreadsStayInRange) {
  std::vector<float> first, second;
  RunTwoAtOnce(Library::kDrift, first, second);
  for (const auto* outputs : {&first, &second}) {
    int moving = 0;
    for (float value : *outputs) {
      ASSERT_TRUE(std::isfinite(value));
      ASSERT_LE(std::fabs(value), 0.015f);
      moving += value != 0.0f;
    }
    EXPECT_GT(moving, 0);
  }
}

// LV2 lets a host make an instance on one thread while it destroys another
// on a second, so a module may make a new instance at the very address it
// has just freed on another thread, before that thread's close has
// returned. Here some threads make chorus instances and run a few blocks
// through each, and others destroy them: a thread that only frees hands
// what it frees back to the heap the making threads take from, so new
// instances land on addresses freed a moment before. Every instance must
// give what one alone gives; one that lost its host side opens with no pins
// and stays silent.
TEST(ConcurrentProcessingTest, ChorusInstancesMadeWhileOthersAreDestroyedEachProcessAsOneAlone) {
#if defined(__SANITIZE_THREAD__)
  constexpr int kInstancesEach = 100;
#else
  constexpr int kInstancesEach = 2500;
#endif
  constexpr int kMakers = 2, kDestroyers = 2;
  constexpr int32_t kShortBlock = 32;
  constexpr int kShortBlocks = 3;
  const std::vector<float> alone = RunBlocks(*NewInstance(Library::kChorus, kShortBlock), 5, kShortBlocks);
  ASSERT_NE(std::count(alone.begin(), alone.end(), 0.0f), static_cast<std::ptrdiff_t>(alone.size()));

  std::mutex mutex;
  std::condition_variable handed_over;
  std::vector<std::unique_ptr<RecordRig>> to_destroy;
  int makers_left = kMakers;
  std::atomic<int> wrong{0};
  auto make_and_run = [&] {
    for (int i = 0; i < kInstancesEach; ++i) {
      auto instance = RecordRig::Create(LoadedLibrary(LibraryPath(Library::kChorus)), -1, kShortBlock);
      if (!instance || RunBlocks(*instance, 5, kShortBlocks) != alone) ++wrong;
      std::lock_guard<std::mutex> lock(mutex);
      to_destroy.push_back(std::move(instance));
      handed_over.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex);
    --makers_left;
    handed_over.notify_all();
  };
  auto destroy = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      handed_over.wait(lock, [&] { return !to_destroy.empty() || makers_left == 0; });
      if (to_destroy.empty()) return;
      auto instance = std::move(to_destroy.back());
      to_destroy.pop_back();
      lock.unlock();
      instance.reset();
      lock.lock();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kDestroyers; ++t) threads.emplace_back(destroy);
  for (int t = 0; t < kMakers; ++t) threads.emplace_back(make_and_run);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0) << "of " << kMakers * kInstancesEach << " instances";
}

}  // namespace
}  // namespace oxtest
