#include "dsp/HushStage.h"

namespace dravik
{
void HushStage::prepare (double) noexcept {}
void HushStage::reset() noexcept {}
void HushStage::resetChannel (int) noexcept {}
void HushStage::setAmountTarget (float) noexcept {}
void HushStage::process (float* const*, int, int) noexcept {}
} // namespace dravik
