#include "dsp/AirGlowStage.h"

namespace dravik
{
void AirGlowStage::prepare (double) noexcept {}
void AirGlowStage::reset() noexcept {}
void AirGlowStage::setAirTarget (float) noexcept {}
void AirGlowStage::setGlowTarget (float) noexcept {}
void AirGlowStage::process (float* const*, int, int) noexcept {}
} // namespace dravik
