// The chorus routines over a run of samples, with the kernels this build runs
// (chorus_kernels.h).
#include "chorus/Module.h"
#include "chorus/chorus_kernels.h"

namespace chorus {

void Module::RunChorus(int32_t buffer_offset, int32_t count) {
  ChorusLines lines = Lines();
  kChorusKernels.internal(PinsAt(buffer_offset), count, lines, m_lfos);
  m_write_index = lines.write_index;
}

void Module::RunExternal(int32_t buffer_offset, int32_t count) {
  const ChorusPins pins = PinsAt(buffer_offset);
  ChorusLines lines = Lines();
  ExternalSources sources{pins};
  kChorusKernels.external(pins, count, lines, sources);
  m_write_index = lines.write_index;
}

}  // namespace chorus
