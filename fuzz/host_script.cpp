/*
 * Plays one fuzz input as a host script against two instances from two library replicas, driving
 * both identically and aborting at the first difference. HostScript draws every choice from the
 * input bytes: buffer capacity, reported pin count, a few early queries, sample rate, declared
 * block size, open, then steps until the bytes, the step limit or the sample budget run out, or a
 * close step ends the script. Each action goes through InstancePair::Both, which compares answers,
 * calls into the harness, what each instance reported to the host and the output buffers; all
 * buffers are compared once more at the end. Any drawn value is taken before Both, so both
 * instances see the same one.
 */
#include "fuzz/host_script.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/sample_values.h"
#include "host/ox_interfaces.h"
#include "tests/support/record_rig.h"

namespace oxfuzz {

namespace {

using oxtest::RecordRig;

// Caps the steps one script can take, whatever bytes remain.
constexpr int kMostSteps = 256;
constexpr int64_t kSampleBudget = 16384;  // per instance and script, keeps one run short
// A second open is rare in a host's life, and each one makes the chorus
// allocate and clear its delay lines again, which costs far more than
// anything else a step does; a few per script cover it.
constexpr int kMostOpensAgain = 2;

// Calls the modules make into the harness (EV_MODULE_CALL functions and the
// functions of EV_DEFERRED_CALL records), counted per instance.
int calls_into_harness = 0;
// Both zeroes the counter before each instance's call and compares the two counts.
void OX_CDECL NoteModuleCall(void*) { ++calls_into_harness; }
void OX_CDECL NoteDeferredCall(intptr_t) { ++calls_into_harness; }

// Aborts so that the fuzzer records the mismatch as a crash with the message on stderr.
[[noreturn]] void Fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::fprintf(stderr, "host script check failed: ");
  std::vfprintf(stderr, format, arguments);
  std::fprintf(stderr, "\n");
  va_end(arguments);
  std::abort();
}

// Lets a null text pointer go into a description string.
std::string Text(const char* text) { return text ? text : "(null)"; }

// A bitwise comparison: +0.0 and -0.0 differ, and two NaNs match only with the same bit pattern.
bool SameBits(const float* a, const float* b, int32_t count) {
  return std::memcmp(a, b, sizeof(float) * static_cast<std::size_t>(count)) == 0;
}

// The two instances, driven alike.
class InstancePair {
 public:
  InstancePair(std::unique_ptr<RecordRig> first, std::unique_ptr<RecordRig> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  RecordRig& first() { return *first_; }
  int generation() const { return first_->generation(); }
  bool tainted = false;  // an input sample so far was not a tame number

  // Runs `call` on both instances, then compares what they told the host and
  // their outputs (inputs only change under the host's hand, so they are
  // compared once, by CompareAllBuffers, when the script ends).
  template <class Call>
  void Both(const char* what, Call call) {
    calls_into_harness = 0;
    // The call runs once per instance, so it must not draw from the input itself.
    auto answer_first = call(*first_);
    const int calls_first = calls_into_harness;
    calls_into_harness = 0;
    auto answer_second = call(*second_);
    if (calls_first != calls_into_harness) Fail("%s: the instances called the harness %d and %d times", what,
                                                calls_first, calls_into_harness);
    // The answers are compared with ==, so a call may answer an integer, a pointer-sized value or
    // a string.
    if (!(answer_first == answer_second)) Fail("%s: the instances answered differently", what);
    CompareReports(what);
    for (int32_t pin = 0; pin < first_->reported_pins(); ++pin) {
      if (IsOutput(*first_, pin)) CompareBuffers(what, pin);
    }
  }

  // Every buffer, inputs included: a module that wrote into an input would
  // show here.
  void CompareAllBuffers(const char* what) {
    for (int32_t pin = 0; pin < first_->reported_pins(); ++pin) CompareBuffers(what, pin);
  }

 private:
  void CompareReports(const char* what) {
    const orvex::HostSide& a = first_->side();
    const orvex::HostSide& b = second_->side();
    // Status, clock, process changes and sleep requests must all match after every call.
    if (a.reported_status != b.reported_status || a.reported_clock != b.reported_clock ||
        a.process_changes != b.process_changes || a.sleep_requested != b.sleep_requested) {
      Fail("%s: the instances told the host different things", what);
    }
  }

  void CompareBuffers(const char* what, int32_t pin) {
    const float* ba = first_->Buffer(pin);
    const float* bb = second_->Buffer(pin);
    // The whole capacity is compared, not only the elements just processed.
    const int32_t count = first_->capacity();
    if (!SameBits(ba, bb, count)) Fail("%s: the buffers of pin %d differ", what, pin);
    // Once any input was not tame, a non-finite output is allowed; only sample outputs are checked
    // for finiteness.
    if (tainted || !IsSampleOutput(*first_, pin)) return;
    for (int32_t i = 0; i < count; ++i) {
      if (!std::isfinite(ba[i])) Fail("%s: output pin %d element %d is %g from tame inputs", what, pin, i, ba[i]);
    }
  }

  static bool IsOutput(RecordRig& instance, int32_t pin) {
    const auto& pins = instance.described_pins();
    // A pin past the descriptions is never taken as an output.
    return static_cast<std::size_t>(pin) < pins.size() && pins[pin].direction == ox2::DR_OUT;
  }

  static bool IsSampleOutput(RecordRig& instance, int32_t pin) {
    return IsOutput(instance, pin) && instance.described_pins()[pin].datatype == ox2::DT_FSAMPLE;
  }

  std::unique_ptr<RecordRig> first_;
  std::unique_ptr<RecordRig> second_;
};

class HostScript {
 public:
  HostScript(const uint8_t* data, std::size_t size) : in_(data, size) {}

  void Play(const LibraryReplica& first, const LibraryReplica& second) {
    const int32_t capacity = Capacity();
    // A generation-2 host that counts no pins breaks the contract (the
    // contract-breach checks cover it); any other count is fair.
    const int32_t fewest = orvex::ExportedGeneration(first.library()) == 2 ? 1 : 0;
    const int32_t reported =
        in_.ConsumeProbability<float>() < 0.9f ? -1 : in_.ConsumeIntegralInRange(fewest, 24);
    auto a = oxtest::RecordRig::Create(first.library(), reported, capacity);
    auto b = oxtest::RecordRig::Create(second.library(), reported, capacity);
    // Failing here, rather than returning, turns a replica that creates no instance into a
    // reported fault.
    if (!a || !b) Fail("a replica created no instance");
    InstancePair pair(std::move(a), std::move(b));

    // Zero to two queries come before the rate is set, as a host may ask before setting up.
    for (int queries = in_.ConsumeIntegralInRange(0, 2); queries > 0; --queries) Query(pair);
    const float rate = SampleRate();
    const int32_t declared = DeclaredBlockSize(capacity);
    // Rate, then block size, then open, then the first block and its events: the order in which a
    // host sets an instance up.
    pair.Both("set sample rate", [&](RecordRig& i) { return i.SetSampleRate(rate); });
    pair.Both("set block size", [&](RecordRig& i) { return i.SetBlockSize(declared); });
    pair.Both("open", [](RecordRig& i) { i.Open(); return 0; });
    NewBlock(pair);
    StartingEvents(pair);

    // The step ends only after processed_ reaches the budget, so one process call can go past it
    // by up to a capacity.
    for (int step = 0; step < kMostSteps && in_.remaining_bytes() > 0 && processed_ < kSampleBudget; ++step) {
      if (!Step(pair)) break;
    }
    pair.CompareAllBuffers("end of script");
  }

 private:
  int32_t Capacity() {
    static const int32_t kSizes[] = {1, 2, 3, 5, 16, 31, 32, 64, 127, 128, 256, 441, 512, 1000, 1024, 2048, 4096, 8192};
    // Half the time a common or edge size, otherwise any size from 1 to 8192.
    if (in_.ConsumeBool()) return in_.PickValueInArray(kSizes);
    return in_.ConsumeIntegralInRange(1, 8192);
  }

  float SampleRate() {
    // The list holds rates a host should not send (zero, negative, NaN, infinity), so a module's
    // handling of them is compared too.
    static const float kRates[] = {44100.0f, 48000.0f, 1.0f,  384000.0f, 768000.0f, 96000.0f, 22050.0f, 8000.0f,
                                   0.0f,     -44100.0f, -1.0f, 1e-3f,     std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity()};
    if (in_.ConsumeBool()) return in_.PickValueInArray(kRates);
    return in_.ConsumeFloatingPointInRange(1.0f, 768000.0f);
  }

  int32_t DeclaredBlockSize(int32_t capacity) {
    // Four times in five the declared size matches the buffers; otherwise an odd or arbitrary
    // value, which may be zero, negative or beyond the capacity.
    if (in_.ConsumeProbability<float>() < 0.8f) return capacity;
    const int32_t kOdd[] = {0, -1, 1, capacity * 2, std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min()};
    return in_.ConsumeBool() ? in_.PickValueInArray(kOdd) : in_.ConsumeIntegral<int32_t>();
  }

  int32_t Status() {
    // Nine times in ten a status from 0 to 2, otherwise any 32-bit value.
    if (in_.ConsumeProbability<float>() < 0.9f) return in_.ConsumeIntegralInRange(0, 2);
    return in_.ConsumeIntegral<int32_t>();
  }

  int32_t PinValue() {
    // Four ranges, from 0 or 1 up to any 32-bit value.
    switch (in_.ConsumeIntegralInRange(0, 3)) {
      case 0: return in_.ConsumeIntegralInRange(0, 1);
      case 1: return in_.ConsumeIntegralInRange(-2, 70);
      case 2: return in_.ConsumeIntegral<int16_t>();
      default: return in_.ConsumeIntegral<int32_t>();
    }
  }

  // When an event falls due: generation 2 now, with the current sample
  // inside the buffers (a new block when the last one is used up);
  // generation 1 now or up to three blocks ahead.
  uint32_t EventClock(InstancePair& pair) {
    if (pair.generation() == 2) {
      // A used-up block is replaced first, so a generation-2 event always falls on a sample inside
      // the buffers.
      if (pair.first().position() >= pair.first().capacity()) NewBlock(pair);
      return pair.first().clock();
    }
    // With capacity 64 the event falls from 0 to 192 samples ahead.
    return pair.first().clock() + in_.ConsumeIntegralInRange<uint32_t>(0, 3u * pair.first().capacity());
  }

  bool IsSampleInput(InstancePair& pair, int32_t pin) {
    const auto& pins = pair.first().described_pins();
    // The pin must be reported, so the host owns a buffer for it, described, and a sample pin that
    // is not an output.
    return pin < pair.first().reported_pins() && static_cast<std::size_t>(pin) < pins.size() &&
           pins[pin].direction != ox2::DR_OUT && pins[pin].datatype == ox2::DT_FSAMPLE;
  }

  // Writes new samples into an input buffer from the current position on.
  void Fill(InstancePair& pair, int32_t pin) {
    const int32_t from = pair.first().position();
    const int32_t count = pair.first().capacity() - from;
    if (count <= 0) return;
    // The samples are drawn once and the same copy is written into both instances' buffers.
    std::vector<float> samples(static_cast<std::size_t>(count));
    // A false answer means at least one sample was not tame, which relaxes the finiteness check
    // from here on.
    if (!FillSamples(in_, samples.data(), count)) pair.tainted = true;
    pair.Both("fill an input", [&](RecordRig& i) {
      std::memcpy(i.Buffer(pin) + from, samples.data(), samples.size() * sizeof(float));
      return 0;
    });
  }

  void NewBlock(InstancePair& pair) {
    const int32_t capacity = pair.first().capacity();
    // Seven times in ten the block starts at element 0; otherwise at any element, leaving fewer
    // elements to process.
    const int32_t first = in_.ConsumeProbability<float>() < 0.7f ? 0 : in_.ConsumeIntegralInRange(0, capacity - 1);
    pair.Both("start a block", [&](RecordRig& i) { i.StartBlock(first); return 0; });
    for (int32_t pin = 0; pin < pair.first().reported_pins(); ++pin) {
      // Each sample input may get fresh samples from the new start position on.
      if (IsSampleInput(pair, pin) && in_.ConsumeBool()) Fill(pair, pin);
    }
  }

  // Most hosts announce every input at the start; the script decides which.
  void StartingEvents(InstancePair& pair) {
    for (int32_t pin = 0; pin < pair.first().reported_pins(); ++pin) {
      // Pins past the descriptions get no starting event.
      if (pair.first().described_pins().size() <= static_cast<std::size_t>(pin)) break;
      if (pair.first().described_pins()[pin].direction == ox2::DR_OUT || !in_.ConsumeBool()) continue;
      PinEventAt(pair, pin, pair.first().clock());
    }
  }

  void PinEventAt(InstancePair& pair, int32_t pin, uint32_t clock) {
    const int32_t status = Status();
    // Drawn outside Both so both instances get the same status and value.
    const int32_t value = PinValue();
    pair.Both("pin event", [&](RecordRig& i) { i.PinEvent(clock, pin, status, value); return 0; });
  }

  void PinEvent(InstancePair& pair) {
    const int32_t reported = pair.first().reported_pins();
    // With no pins reported, no pin number can be drawn in range.
    if (reported == 0) return;  // no pin to address
    const int32_t pin = in_.ConsumeIntegralInRange(0, reported - 1);
    // The clock is chosen before filling, because for generation 2 it may start a new block, and
    // the fill must go into that block.
    const uint32_t clock = EventClock(pair);
    if (IsSampleInput(pair, pin) && in_.ConsumeBool()) Fill(pair, pin);
    PinEventAt(pair, pin, clock);
  }

  void OtherEvent(InstancePair& pair) {
    const uint32_t clock = EventClock(pair);
    const int32_t value1 = in_.ConsumeIntegral<int32_t>();
    const int32_t value2 = in_.ConsumeIntegral<int32_t>();
    int32_t type = in_.ConsumeIntegralInRange(0, 3);
    if (pair.generation() == 2) {
      const int32_t kTypes[] = {ox2::EV_DATA, 6, ox2::EV_MODULE_CALL, 1};
      type = kTypes[type];
      // A module-call event gets either no function or the harness's counting function, which
      // makes any call into the harness show in Both's counts.
      const intptr_t target = type == ox2::EV_MODULE_CALL && in_.ConsumeBool() ? 0 : reinterpret_cast<intptr_t>(&NoteModuleCall);
      pair.Both("event", [&](RecordRig& i) { i.SendEvent(clock, type, value1, value2, target); return 0; });
      return;
    }
    const int32_t kTypes[] = {ox1::EV_DATA, ox1::EV_DEFERRED_CALL, 21, 7};
    type = kTypes[type];
    // Drawn once outside Both; inside, each instance gets its own call record with the same
    // contents.
    const bool with_function = in_.ConsumeBool();
    pair.Both("event", [&](RecordRig& i) {
      intptr_t target = 0;
      if (type == ox1::EV_DEFERRED_CALL) {
        auto* call = static_cast<ox1::OXDeferredCall*>(std::malloc(sizeof(ox1::OXDeferredCall)));
        if (!call) Fail("no memory for a call record");
        call->argument = value1;
        call->function = with_function ? &NoteDeferredCall : nullptr;
        target = reinterpret_cast<intptr_t>(call);
      }
      i.SendEvent(clock, type, value1, value2, target);
      return 0;
    });
  }

  void Process(InstancePair& pair) {
    if (pair.first().position() >= pair.first().capacity()) NewBlock(pair);
    // From one sample up to what is left of the block, after a new block if none is left.
    const int32_t count = in_.ConsumeIntegralInRange(1, pair.first().capacity() - pair.first().position());
    // Counted once for the pair, against kSampleBudget.
    processed_ += count;
    pair.Both("process", [&](RecordRig& i) { i.Process(count); return 0; });
  }

  // Harmless dispatcher opcodes with their answers compared; texts by content.
  void Query(InstancePair& pair) {
    // Indexes from -2 to 30 reach past any pin list.
    const int32_t index = in_.ConsumeIntegralInRange(-2, 30);
    const int32_t value = in_.ConsumeIntegral<int32_t>();
    if (pair.generation() == 2) {
      const int32_t kOpcodes[] = {4, 5, ox2::MOD_GET_PIN_PROPERTIES, ox2::MOD_NOTIFY, 9, 11, ox2::MOD_REQUEST,
                                  ox2::MOD_GET_PROCESS_INFO, 14, 100, -1};
      const int32_t opcode = in_.PickValueInArray(kOpcodes);
      pair.Both("query", [&](RecordRig& i) { return Describe(i, opcode, index, value); });
    } else {
      const int32_t kOpcodes[] = {ox1::MOD_QUERY_4, ox1::MOD_QUERY_5, ox1::MOD_GET_PIN_PROPERTIES,
                                  ox1::MOD_GET_MODULE_PROPERTIES, ox1::MOD_QUEUE_EMPTY, ox1::MOD_QUERY_CONSTANT,
                                  12, 100, -1};
      const int32_t opcode = in_.PickValueInArray(kOpcodes);
      pair.Both("query", [&](RecordRig& i) { return Describe(i, opcode, index, value); });
    }
  }

  // What a query answered, in terms that do not depend on where the replica
  // was loaded.
  static std::string Describe(RecordRig& instance, int32_t opcode, int32_t index, int32_t value) {
    // Zeroed so that fields a module does not write read the same, as zero or null, in both
    // instances.
    alignas(16) unsigned char scratch[256] = {};
    const intptr_t answer = instance.Dispatch(opcode, index, value, scratch, 0.0f);
    // For the process-info opcode only whether the answer is non-zero is kept.
    std::string what = std::to_string(opcode == ox2::MOD_GET_PROCESS_INFO ? answer != 0 : answer);
    if (opcode == ox2::MOD_GET_PIN_PROPERTIES) {
      ox2::OXPinProperties pin;  // same layout in both generations
      std::memcpy(&pin, scratch, sizeof pin);
      what += " " + std::to_string(pin.direction) + " " + std::to_string(pin.datatype) + " " +
              std::to_string(pin.flags) + " " + Text(pin.name) + "|" + Text(pin.default_value) + "|" +
              Text(pin.value_list) + (pin.variable_address ? " bound" : " unbound");
    } else if (opcode == ox1::MOD_GET_MODULE_PROPERTIES && instance.generation() == 1) {
      ox1::OXModuleProperties module;
      std::memcpy(&module, scratch, sizeof module);
      what += " " + Text(module.name) + "|" + Text(module.id) + "|" + Text(module.about);
    }
    return what;
  }

  // A host that skipped samples: generation 1 is told through a re-sync.
  void Skip(InstancePair& pair) {
    // The host jumps from 1 to 2^20 samples ahead.
    const uint32_t clock = pair.first().clock() + in_.ConsumeIntegralInRange<uint32_t>(1, 1u << 20);
    pair.Both("skip", [&](RecordRig& i) {
      i.SkipTo(clock);
      // Generation 1 needs a dispatcher call to learn of the new clock.
      if (i.generation() == 1) i.Dispatch(ox1::MOD_RESYNC_CLOCK, 0, 0, nullptr, 0.0f);
      return 0;
    });
    // SkipTo left the position at 0; a new block picks its start and may refill inputs.
    NewBlock(pair);
  }

  bool Step(InstancePair& pair) {
    // Process is drawn in 5 of 16 cases, a pin event in 3, and each other action in 1; 15 closes.
    switch (in_.ConsumeIntegralInRange(0, 15)) {
      case 0: case 1: case 2: case 3: case 4:
        Process(pair);
        return true;
      case 5: case 6: case 7:
        PinEvent(pair);
        return true;
      case 8: {
        // The pin may be past the reported pins; IsSampleInput filters it out.
        const int32_t pin = in_.ConsumeIntegralInRange(0, 24);
        if (IsSampleInput(pair, pin)) Fill(pair, pin);
        return true;
      }
      case 9:
        OtherEvent(pair);
        return true;
      case 10:
        NewBlock(pair);
        return true;
      case 11:
        Query(pair);
        return true;
      case 12: {
        // The rate and block size can change in the middle of a run, not only before open.
        const float rate = SampleRate();
        pair.Both("set sample rate", [&](RecordRig& i) { return i.SetSampleRate(rate); });
        const int32_t declared = DeclaredBlockSize(pair.first().capacity());
        pair.Both("set block size", [&](RecordRig& i) { return i.SetBlockSize(declared); });
        return true;
      }
      case 13:
        // Once the cap is reached the step does nothing but still counts.
        if (opens_again_ == kMostOpensAgain) return true;
        ++opens_again_;
        pair.Both("open again", [](RecordRig& i) { i.Open(); return 0; });
        return true;
      case 14:
        Skip(pair);
        return true;
      default:
        // Close now, whatever is still queued.
        pair.Both("close", [](RecordRig& i) { i.Close(); return 0; });
        // False ends the step loop; the final buffer comparison still runs.
        return false;
    }
  }

  FuzzedDataProvider in_;
  int64_t processed_ = 0;
  int opens_again_ = 0;
};

}  // namespace

void PlayHostScript(const uint8_t* data, std::size_t size, const LibraryReplica& first,
                    const LibraryReplica& second) {
  // Each input gets a fresh script with its own step count, budget and open count.
  HostScript(data, size).Play(first, second);
}

}  // namespace oxfuzz
