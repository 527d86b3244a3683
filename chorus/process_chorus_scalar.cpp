// The chorus routines as the plain per-sample loop: every sample steps the
// LFOs (or reads the external sources) and runs the chorus formula.
#include "chorus/Module.h"

namespace chorus {

void Module::RunChorus(int32_t buffer_offset, int32_t count) {
  const ChorusPins pins = PinsAt(buffer_offset);
  ChorusLines lines = Lines();
  RunChorusLoop(pins, 0, count, lines, m_lfos);
  m_write_index = lines.write_index;
}

void Module::RunExternal(int32_t buffer_offset, int32_t count) {
  const ChorusPins pins = PinsAt(buffer_offset);
  ChorusLines lines = Lines();
  ExternalSources sources{pins};
  RunChorusLoop(pins, 0, count, lines, sources);
  m_write_index = lines.write_index;
}

}  // namespace chorus
