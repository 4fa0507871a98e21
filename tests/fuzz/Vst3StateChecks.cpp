/*
 * Restores a reference state and then the given bytes into one plug-in instance, and checks its
 * values before and after a round trip through its own save.
 */
#include "fuzz/Vst3StateChecks.h"

#include <cmath>

namespace dravik::fuzz
{
std::string checkVst3StateRestore (dravik::test::Vst3Module::Plugin& plugin, const std::string& reference,
                                   const std::string& bytes)
{
    plugin.restore (reference);
    plugin.restore (bytes);
    const auto values = plugin.parameterValues();

    // A NaN would pass both range comparisons, so isfinite has to catch it.
    for (size_t i = 0; i < values.size(); ++i)
        if (! std::isfinite (values[i]) || values[i] < 0.0 || values[i] > 1.0)
            return "parameter " + std::to_string (i) + " shows " + std::to_string (values[i]);

    plugin.restore (plugin.save());

    if (plugin.parameterValues() != values)
        return "what the instance saved restores to other values";

    return {};
}
} // namespace dravik::fuzz
