/*
 * Classifies pins by direction, datatype and flags, using the generation-2 constants for modules
 * of both generations. The static_assert stops compilation if the audio-input flag ever differs
 * between them. An input counts as audio only with DT_FSAMPLE and IO_AUDIO_INPUT; an output needs
 * DT_FSAMPLE alone. The list functions return pin numbers in description order.
 */
#include "host/pin_roles.h"

#include "host/ox_interfaces.h"

namespace orvex {

static_assert(int(ox1::IO_AUDIO_INPUT) == int(ox2::IO_AUDIO_INPUT), "one audio-input flag in both generations");

bool IsAudioInput(const PinDescription& pin) {
  return pin.is_input() && pin.datatype == ox2::DT_FSAMPLE && (pin.flags & ox2::IO_AUDIO_INPUT) != 0;
}

bool IsAudioOutput(const PinDescription& pin) { return pin.is_output() && pin.datatype == ox2::DT_FSAMPLE; }

std::vector<int32_t> AudioInputs(const ModuleDescription& description) {
  std::vector<int32_t> pins;
  for (const PinDescription& pin : description.pins) {
    if (IsAudioInput(pin)) pins.push_back(pin.number);
  }
  return pins;
}

std::vector<int32_t> AudioOutputs(const ModuleDescription& description) {
  std::vector<int32_t> pins;
  for (const PinDescription& pin : description.pins) {
    if (IsAudioOutput(pin)) pins.push_back(pin.number);
  }
  return pins;
}

}  // namespace orvex
