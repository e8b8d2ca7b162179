/*
 * Fills SystemFacts from JUCE's SystemStats: operating system name, device description and CPU
 * model.
 */
#include "platform/SystemFacts.h"

namespace dravel
{
    SystemFacts SystemFacts::ofThisMachine()
    {
        return { juce::SystemStats::getOperatingSystemName(),
                 juce::SystemStats::getDeviceDescription(),
                 juce::SystemStats::getCpuModel() };
    }
}
