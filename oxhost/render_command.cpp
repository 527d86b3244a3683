/*
 * Runs one render from the parsed command. RunRender checks paths, loads the library and module,
 * opens the optional input and checks its channels and rate, plans the length with PlanSpan, and
 * resolves preset and --set settings into initial pin values and --at changes into timed ones.
 * Initial values and streamed inputs are given before the host is opened; changes are scheduled
 * after it. Outputs are then opened, RenderChunks drives the module, and FinishOutputs closes and
 * commits every file together. Each refusal sets the Failure with an exit code and returns false.
 */
#include "oxhost/render_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "host/module_host.h"
#include "host/module_library.h"
#include "host/number_text.h"
#include "host/ox_interfaces.h"
#include "host/pin_lookup.h"
#include "host/pin_roles.h"
#include "oxhost/audio_file.h"
#include "oxhost/pin_range.h"
#include "oxhost/render_loop.h"
#include "oxhost/render_paths.h"
#include "oxhost/signal_trace.h"
#include "oxhost/stop_request.h"
#include "presets/module_presets.h"

namespace orvex::oxhost {

namespace {

// Used when neither --rate nor an input file gives a rate.
constexpr int32_t kDefaultRate = 44100;

std::string Seconds(double seconds) {
  return GeneralText(seconds) + " s";
}

// The pins the command names, with their values in the module's terms.
struct ResolvedChange {
  int64_t clock;
  int32_t pin;
  PinValue value;
};

// The module takes a value beyond its pin's range, so it is given; the user
// hears of it once.
void WarnOutsideRange(const PinDescription& pin, const PinSetting& setting, const PinValue& value) {
  double low = 0.0, high = 0.0;
  // Pins without a numeric value list never warn.
  if (!SampleRange(pin, low, high)) return;
  // Compared as the module sees them, converted as the value was.
  if (value.sample >= static_cast<float>(low / kSampleUnitsPerValue) &&
      value.sample <= static_cast<float>(high / kSampleUnitsPerValue)) {
    return;
  }
  const std::string warning = "oxhost: warning: " + PinLabel(pin) + ": " + Trimmed(setting.value) +
                              " lies outside its range " + GeneralText(low) + " to " + GeneralText(high) +
                              "; the module takes it as given\n";
  std::fputs(warning.c_str(), stderr);
}

// The settings of the module's preset `name`, as --set would give them.
bool AddPresetSettings(const ModuleDescription& description, const std::string& name,
                       std::vector<PinSetting>& settings, Failure& failure) {
  const std::vector<const Preset*> presets = PresetsOf(description.id);
  std::string names;
  for (const Preset* preset : presets) {
    // The first preset whose symbol matches is used.
    if (preset->symbol == name) {
      // Preset settings become PinSettings and are resolved below like --set ones.
      for (const PresetSetting& setting : preset->settings) settings.push_back({setting.pin, setting.value});
      return true;
    }
    names += std::string(names.empty() ? "" : ", ") + preset->symbol;
  }
  // When nothing matches, names holds every preset's symbol, or the message says there are none.
  return failure.Set(kExitUsage,
                     "'" + description.name + "' has no preset '" + name + "'" +
                         (names.empty() ? std::string(" (it has none)") : "; its presets: " + names));
}

// A misspelt pin is answered with the names of pins the setting could set:
// inputs not fed from the file that take its value.
bool ResolveSetting(const ModuleHost& host, const PinSetting& setting, bool audio_fed, int32_t& pin,
                    PinValue& value, Failure& failure) {
  // A candidate pin is an input, not an audio input fed from the file, that accepts the value
  // after ChoiceText; it is only used to pick the names offered for a misspelt pin.
  const auto settable = [&](const PinDescription& candidate) {
    PinValue ignored;
    std::string refusal;
    return candidate.is_input() && !(audio_fed && IsAudioInput(candidate)) &&
           ParsePinValue(candidate, ChoiceText(candidate, setting.value), ignored, refusal);
  };
  std::string error;
  const PinDescription* found = LookUpPin(host.description(), setting.pin, error, settable);
  if (!found) return failure.Set(kExitUsage, error);
  // A pin name may resolve to an output, which cannot be set.
  if (!found->is_input()) return failure.Set(kExitUsage, PinLabel(*found) + " is an output");
  // ChoiceText first, so "4 s" reaches the parser as the label "4".
  if (!ParsePinValue(*found, ChoiceText(*found, setting.value), value, error)) {
    return failure.Set(kExitUsage, error);
  }
  WarnOutsideRange(*found, setting, value);
  if (const std::string warning = TwoReadingsWarning(*found, setting.value); !warning.empty()) {
    std::fputs(("oxhost: warning: " + warning + "\n").c_str(), stderr);
  }
  // Warnings do not stop the setting; the pin number is returned after them.
  pin = found->number;
  return true;
}

// The --at changes in time order: with a ramp, a sample pin moves to its new
// value over `ramp_frames` samples; choice, switch and integer pins, and
// every pin without a ramp, change at their sample.
bool ScheduleChanges(ModuleHost& host, std::vector<ResolvedChange> changes, int64_t ramp_frames,
                     Failure& failure) {
  // A stable sort keeps changes at the same sample in the order they were given.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const ResolvedChange& a, const ResolvedChange& b) { return a.clock < b.clock; });
  std::string error;
  for (const ResolvedChange& change : changes) {
    // Only sample pins ramp; any other pin changes at its sample even when a ramp is asked for.
    const bool ramped = ramp_frames > 0 && host.description().pins[change.pin].datatype == ox2::DT_FSAMPLE;
    const bool scheduled = ramped
                               ? host.ScheduleRamp(change.clock, change.pin, change.value, ramp_frames, error)
                               : host.ScheduleChange(change.clock, change.pin, change.value, error);
    if (!scheduled) return failure.Set(kExitUsage, error);
  }
  return true;
}

std::string InputName(const std::string& input) {
  return input == "-" ? std::string("standard input") : "'" + input + "'";
}

// The render's length: the input's, or --seconds, then the tail.
// `input_frames` is the input file's length, -1 without one.
bool PlanSpan(const Command& command, int64_t input_frames, int32_t rate, RenderSpan& span,
              Failure& failure) {
  // --seconds wins over the input's length: 1.5 s at 44100 Hz is 66150 frames. Without either,
  // length is -1 and is refused below.
  const double length =
      command.seconds > 0.0 ? std::round(command.seconds * rate) : static_cast<double>(input_frames);
  if (length < 0.0) return failure.Set(kExitUsage, "without an input file, give the length with --seconds");
  // An empty input is refused only when neither --seconds nor a tail could give a length.
  if (input_frames == 0 && command.seconds == 0.0 && !command.has_tail()) {
    return failure.Set(kExitFile, "nothing to render: " + InputName(command.input) +
                                      " holds no samples; give --tail SECONDS (or auto) to render what the "
                                      "module makes after it, or --seconds N for a length");
  }
  // With --tail auto, frames plans for the shortest quiet tail and most for the longest; a fixed
  // tail makes both the same.
  const double tail = command.tail_until_quiet ? QuietEnd::kQuietSeconds : command.tail_seconds;
  const double most_tail = command.tail_until_quiet ? QuietEnd::kMostSeconds : command.tail_seconds;
  // Example: a 44100-frame input at 44100 Hz with --tail auto gives frames 66150 and most 1367100.
  const double frames = length + std::round(tail * rate);
  const double most = length + std::round(most_tail * rate);
  if (frames < 1.0) return failure.Set(kExitUsage, "nothing to render: the length is less than one sample");
  // The limit is checked on most, the longest the render can run.
  if (most > std::numeric_limits<int32_t>::max()) {
    return failure.Set(kExitUsage, "the render is too long (at most 2^31-1 samples)");
  }
  span.input_frames = static_cast<int64_t>(length);
  span.frames = static_cast<int64_t>(frames);
  span.most = static_cast<int64_t>(most);
  return true;
}

// Everything a render writes; committed together at the end.
struct RenderOutputs {
  // The audio is staged unless it goes to standard output; trace and picture exist only when asked
  // for.
  AudioWriter audio;
  std::unique_ptr<SignalTrace> trace;
  std::unique_ptr<StagedFile> picture;
};

// The audio file is made ready for the longest the render may last, the
// trace for the length it is expected to have.
bool OpenOutputs(const Command& command, const ModuleDescription& description,
                 const std::vector<int32_t>& outputs, int32_t rate, const RenderSpan& span,
                 RenderOutputs& files, Failure& failure) {
  std::string error;
  // Opened for span.most so that a tail that rings out to its longest still fits.
  if (!files.audio.Open(OutputRequestOf(command), static_cast<int>(outputs.size()), rate, span.most, error)) {
    return failure.Set(kExitFile, error);
  }
  if (command.csv.empty() && command.plot.empty()) return true;
  std::vector<std::string> names;
  for (int32_t pin : outputs) names.push_back(description.pins[pin].name);
  // The trace is made for a plot alone too, since the plot is drawn from it.
  files.trace = std::make_unique<SignalTrace>();
  if (!files.trace->Open(command.csv, names, rate, span.frames, !command.plot.empty(), error)) {
    return failure.Set(kExitFile, error);
  }
  if (command.plot.empty()) return true;
  files.picture = std::make_unique<StagedFile>();
  // Creating the staged picture now makes a path that cannot be made fail before rendering; only
  // its staged file is kept.
  int descriptor = files.picture->Create(command.plot, error);
  if (descriptor < 0) return failure.Set(kExitFile, error);
  close(descriptor);
  return true;
}

// Completes every file, then renames them into place together, or none.
bool FinishOutputs(const Command& command, const std::string& title, RenderOutputs& files, Failure& failure) {
  std::string error;
  // Audio and trace are closed before the plot, which reads the closed trace.
  if (!files.audio.Close(error)) return failure.Set(kExitFile, error);
  if (files.trace && !files.trace->Close(error)) return failure.Set(kExitFile, error);
  if (files.picture && !PlotTrace(*files.trace, title, *files.picture, error)) {
    // When a stop was requested, that is reported instead of the plot's error.
    return !StopRequested(failure) && failure.Set(kExitFile, error);
  }
  // Standard output has had its samples already.
  std::vector<StagedFile*> staged;
  if (!files.audio.to_standard_output()) staged.push_back(&files.audio.staged());
  // The trace's staged file is committed only when a CSV was asked for; with a plot alone it just
  // feeds the picture.
  if (!command.csv.empty()) staged.push_back(&files.trace->staged());
  if (files.picture) staged.push_back(files.picture.get());
  // A stop before the commit leaves no file renamed.
  if (StopRequested(failure)) return false;
  if (!CommitTogether(staged, error)) return failure.Set(kExitFile, error);
  return true;
}

}  // namespace

bool RunRender(const Command& command, RenderSummary& summary, Failure& failure) {
  const auto started = std::chrono::steady_clock::now();
  if (!CheckRenderPaths(command, failure)) return false;
  std::string error;
  auto library = ModuleLibrary::Load(command.library, error);
  if (!library) return failure.Set(kExitModule, error);
  auto host = ModuleHost::Load(*library, error);
  if (!host) return failure.Set(kExitModule, error);
  const ModuleDescription& description = host->description();
  const std::vector<int32_t> audio_inputs = AudioInputs(description);
  const std::vector<int32_t> outputs = AudioOutputs(description);
  // Without a sample output there is nothing to write, so the module is refused before any file is
  // read.
  if (outputs.empty()) return failure.Set(kExitModule, "the module has no sample outputs to write");

  AudioReader reader;
  const bool has_input = !command.input.empty();
  if (has_input) {
    if (audio_inputs.empty()) {
      return failure.Set(kExitUsage, "the module has no audio inputs to feed from '" + command.input + "'");
    }
    // Reading a stream to its end may be stopped by a signal.
    if (!reader.Open(command.input, error)) return !StopRequested(failure) && failure.Set(kExitFile, error);
    // The input must have one channel or one per audio input.
    if (reader.channels() != 1 && static_cast<std::size_t>(reader.channels()) != audio_inputs.size()) {
      return failure.Set(kExitFile, "'" + command.input + "' has " + std::to_string(reader.channels()) +
                                        " channels; the module takes 1 or " +
                                        std::to_string(audio_inputs.size()));
    }
    if (command.rate != 0 && command.rate != reader.sample_rate()) {
      return failure.Set(kExitUsage, "'" + command.input + "' is at " + std::to_string(reader.sample_rate()) +
                                         " Hz, not " + std::to_string(command.rate) +
                                         " (oxhost does not resample)");
    }
  }
  // The rate comes from --rate, then the input, then 44100.
  const int32_t rate = command.rate != 0 ? command.rate : has_input ? reader.sample_rate() : kDefaultRate;
  // A tail needs an audio input to ring out after.
  if (command.has_tail() && audio_inputs.empty()) {
    return failure.Set(kExitUsage, "'" + description.name +
                                       "' takes no audio input, so nothing rings out after it: give the "
                                       "whole length with --seconds, without --tail");
  }
  RenderSpan span;
  // -1 tells PlanSpan there is no input file.
  if (!PlanSpan(command, has_input ? reader.frames() : -1, rate, span, failure)) return false;
  std::vector<PinSetting> settings;
  if (!command.preset.empty() && !AddPresetSettings(description, command.preset, settings, failure))
    return false;
  // --set settings follow the preset's, so a pin set by both gets the --set value last.
  settings.insert(settings.end(), command.settings.begin(), command.settings.end());
  for (const PinSetting& setting : settings) {
    int32_t pin = 0;
    PinValue value;
    if (!ResolveSetting(*host, setting, has_input, pin, value, failure)) return false;
    // An audio input fed from the file cannot also be given a value.
    if (has_input && IsAudioInput(description.pins[pin])) {
      return failure.Set(kExitUsage, "pin " + std::to_string(pin) + " '" + description.pins[pin].name +
                                         "' is fed from '" + command.input + "'");
    }
    if (!host->SetInitialValue(pin, value, error)) return failure.Set(kExitUsage, error);
  }
  std::vector<ResolvedChange> changes;
  for (const TimedSetting& timed : command.changes) {
    // Example: --at 2 at 44100 Hz is sample 88200.
    const double clock = std::round(timed.seconds * rate);
    // Changes are checked against span.most, so with --tail auto a change may fall after the
    // planned length but within the longest tail.
    if (clock >= static_cast<double>(span.most)) {
      return failure.Set(kExitUsage, "--at " + Seconds(timed.seconds) +
                                         " lies beyond the end of the render (" +
                                         Seconds(static_cast<double>(span.most) / rate) +
                                         (command.tail_until_quiet ? " with the longest --tail auto)" : ")"));
    }
    ResolvedChange change{static_cast<int64_t>(clock), 0, PinValue()};
    if (!ResolveSetting(*host, timed.setting, has_input, change.pin, change.value, failure)) return false;
    changes.push_back(change);
  }
  if (has_input) {
    for (int32_t pin : audio_inputs) {
      // Audio inputs are marked as streamed before the host is opened.
      if (!host->StreamInput(pin, error)) return failure.Set(kExitUsage, error);
    }
  }
  if (!host->Open(static_cast<float>(rate), command.block, error)) return failure.Set(kExitModule, error);
  // The ramp in samples, rounded: 0.01 s at 44100 Hz is 441.
  const auto ramp_frames = static_cast<int64_t>(std::llround(command.ramp_seconds * rate));
  if (!ScheduleChanges(*host, changes, ramp_frames, failure)) return false;
  // A tail that rings out until silence runs at least until the last change has arrived.
  std::optional<QuietEnd> quiet_end;
  if (command.tail_until_quiet) {
    int64_t from = span.input_frames;
    // The quiet count starts after the input and after every change's ramp has ended: input 44100
    // and a change at 88200 with a 4410-sample ramp give 92610.
    for (const ResolvedChange& change : changes) from = std::max(from, change.clock + ramp_frames);
    quiet_end.emplace(from, static_cast<int64_t>(std::llround(QuietEnd::kQuietSeconds * rate)));
    // span points into quiet_end, which lives until RunRender returns and so outlasts
    // RenderChunks.
    span.quiet_end = &*quiet_end;
  }

  RenderOutputs files;
  if (!OpenOutputs(command, description, outputs, rate, span, files, failure)) return false;

  // The reader is passed only when there is an input; otherwise null.
  RenderConnections connections{audio_inputs, outputs, has_input ? &reader : nullptr, &files.audio,
                                files.trace.get()};
  int64_t frames = 0;
  const auto rendering = std::chrono::steady_clock::now();
  // frames receives the samples actually rendered, which a quiet tail may make shorter than
  // span.most.
  if (!RenderChunks(host->audio(), connections, span, frames, failure)) return false;
  summary.render_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - rendering).count();
  // The module is closed before the files are finished.
  host->Close();
  if (!FinishOutputs(command, description.name, files, failure)) return false;
  // The writer's warnings are printed only after every file was committed.
  std::fputs(files.audio.Warnings().c_str(), stderr);

  summary.frames = frames;
  // The tail is what was rendered beyond the input's length; without a tail it counts as 0.
  summary.tail_frames = command.has_tail() ? frames - span.input_frames : 0;
  summary.sample_rate = rate;
  summary.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return true;
}

}  // namespace orvex::oxhost
