#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Where the hosting tests find their plug-ins: our test bundles in the build tree
// and the zam collection.

inline std::string testBundle(const std::string& name)
{
    return std::string(TIDEWHELK_TEST_VST3_DIR) + "/" + name + ".vst3";
}

inline std::string zamBundle(const std::string& name)
{
    return std::string(TIDEWHELK_ZAM_VST3_DIR) + "/" + name + ".vst3";
}

// The class identifier of a test plug-in's class, as the test bundles make it
// (tests/fixtures/vst3/FixturePlugin.cpp): "TWFI", bundle number, class number, "COMP".
inline std::string testClassID(uint32_t bundleNumber, uint32_t classNumber)
{
    char text[33];
    std::snprintf(text, sizeof text, "54574649%08X%08X434F4D50", bundleNumber, classNumber);
    return text;
}

// The bundle numbers of the test bundles.
enum TestBundleNumber : uint32_t {
    testInstrumentBundle = 1,
    testEffectsBundle = 2,
    testMultiClassBundle = 3,
    testInstrumentEffectBundle = 4,
};
