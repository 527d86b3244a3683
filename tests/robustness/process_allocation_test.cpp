// Nothing on the audio path allocates: an allocation interceptor counts every
// operator new and malloc made while the host sends pin events (MOD_ADD_EVENT
// in generation 1, the event entry in generation 2) and while process calls
// run, with events applied inside the calls (generation 1) and between them
// (generation 2), up to one at every sample.
#include <gtest/gtest.h>

#include <vector>

#include "host/ox_interfaces.h"
#include "tests/robustness/robustness_rig.h"
#include "tests/support/allocation_interceptor.h"

namespace oxtest {
namespace {

#if OX_COUNTS_ALLOCATIONS

// Process calls of random lengths, each counted, with a pin change before
// each; `shape` puts the module into the routine under test first.
int AllocationsWhileProcessing(Library library, void (*shape)(RecordRig&)) {
  auto instance = NewInstance(library, 512);
  OpenAt(*instance, 48000.0f);
  SetWorkingControls(*instance);
  shape(*instance);
  Noise noise(11);
  int allocations = 0;
  for (int call = 0; call < 200; ++call) {
    if (instance->position() >= instance->capacity()) ProcessNoiseBlock(*instance, noise, 1);
    if (call % 3 == 0) SetSample(*instance, SampleInputs(*instance).back(), noise.Next());
    const int32_t count =
        1 + static_cast<int32_t>(noise.Bits() % (instance->capacity() - instance->position()));
    StartCountingAllocations();
    instance->Process(count);
    allocations += StopCountingAllocations();
  }
  return allocations;
}

// A pin number the events of the audio-path test change: any input but the
// streamed audio inputs, which stay streaming.
int32_t AnyControl(RecordRig& instance, Noise& noise) {
  std::vector<int32_t> controls = ChoiceInputs(instance);
  for (int32_t pin : SampleInputs(instance)) {
    if (instance.generation() == 2 || (pin != chorus_pin::kInL && pin != chorus_pin::kInR))
      controls.push_back(pin);
  }
  return controls[noise.Bits() % controls.size()];
}

// Calls of random lengths with a pin event at every sample, each event a
// choice of 0 or 1 or a static sample input; every event sent and every
// process call is counted.
int AllocationsWithEventsAtEverySample(Library library, void (*shape)(RecordRig&)) {
  auto instance = NewInstance(library, 512);
  OpenAt(*instance, 48000.0f);
  SetWorkingControls(*instance);
  shape(*instance);
  Noise noise(17);
  int allocations = 0;
  for (int call = 0; call < 100; ++call) {
    if (instance->position() >= instance->capacity()) ProcessNoiseBlock(*instance, noise, 1);
    const int32_t count =
        1 + static_cast<int32_t>(noise.Bits() % (instance->capacity() - instance->position()));
    for (int32_t k = 0; k < count; ++k) {
      const int32_t pin = AnyControl(*instance, noise);
      const int32_t value = static_cast<int32_t>(noise.Bits() & 1);
      const int32_t status = value ? ox2::PS_ONE_CHANGE : ox2::PS_STATIC;
      StartCountingAllocations();
      if (instance->generation() == 2) {
        instance->PinEvent(instance->clock(), pin, status, value);
        instance->Process(1);
      } else {
        instance->PinEvent(instance->clock() + static_cast<uint32_t>(k), pin, status, value);
      }
      allocations += StopCountingAllocations();
    }
    StartCountingAllocations();
    if (instance->generation() == 1) instance->Process(count);
    allocations += StopCountingAllocations();
  }
  return allocations;
}

struct RoutineCase {
  const char* name;
  Library library;
  void (*shape)(RecordRig&);
};

const RoutineCase kRoutines[] = {
    {"drifting", Library::kDrift, [](RecordRig&) {}},
    {"idle", Library::kDrift, [](RecordRig& i) { SetChoice(i, drift_pin::kActive, 0); }},
    {"chorus", Library::kChorus, [](RecordRig&) {}},
    {"external", Library::kChorus, [](RecordRig& i) { SetChoice(i, chorus_pin::kModulationMode, 1); }},
    {"bypass", Library::kChorus, [](RecordRig& i) { SetChoice(i, chorus_pin::kOnOff, 1); }},
    {"silence then nothing", Library::kChorus,
     [](RecordRig& i) {
       SetSample(i, chorus_pin::kInL, 0.0f);
       SetSample(i, chorus_pin::kInR, 0.0f);
     }},
};

TEST(ProcessAllocationTest, NoRoutineAllocates) {
  for (const RoutineCase& routine : kRoutines) {
    EXPECT_EQ(AllocationsWhileProcessing(routine.library, routine.shape), 0) << routine.name;
  }
}

TEST(ProcessAllocationTest, EventsAtEverySampleAllocateNothing) {
  for (const RoutineCase& routine : kRoutines) {
    EXPECT_EQ(AllocationsWithEventsAtEverySample(routine.library, routine.shape), 0) << routine.name;
  }
}

// The interceptor does see allocations: opening a chorus allocates its
// delay lines.
TEST(ProcessAllocationTest, TheInterceptorSeesTheLibrariesAllocations) {
  auto instance = NewInstance(Library::kChorus, 64);
  StartCountingAllocations();
  OpenAt(*instance, 44100.0f);
  EXPECT_GE(StopCountingAllocations(), 2);
}

#else

TEST(ProcessAllocationTest, NoRoutineAllocates) {
  GTEST_SKIP() << "the libraries' allocations cannot be intercepted from the program here "
                  "(Windows DLLs keep their own allocator; the sanitizers own it in their builds)";
}

#endif

}  // namespace
}  // namespace oxtest
