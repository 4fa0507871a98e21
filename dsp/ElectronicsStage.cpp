#include "dsp/ElectronicsStage.h"

namespace dravik
{
void ElectronicsStage::prepare (double) noexcept {}
void ElectronicsStage::reset() noexcept {}
void ElectronicsStage::setTargets (float, float, float, float) noexcept {}
void ElectronicsStage::process (float*, int) noexcept {}
} // namespace dravik
