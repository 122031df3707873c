#pragma once

#include "hosting/VST3Module.h"
#include "hosting/VST3StateBlob.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include <dlfcn.h>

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

// A saved state of a test plug-in (the format in tests/fixtures/vst3/README.md)
// that gives the listed parameters their values, without a controller part.
inline QByteArray testPluginState(const std::map<uint32_t, double>& values)
{
    QByteArray component;
    const auto append = [&component](const auto& value) {
        component.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    append(uint32_t { 0x54575053 }); // "TWPS"
    append(static_cast<uint32_t>(values.size()));
    for (const auto& [id, value] : values) {
        append(id);
        append(value);
    }
    return VST3StateBlob::write(component, {}, nullptr).value_or(QByteArray());
}

// A function a test bundle exports for the tests (FixturePlugin.cpp), found in
// its library as this process loaded it; null while the library is not loaded.
template <typename Function>
Function* fixtureFunction(const std::string& bundleName, const char* name)
{
    void* library = dlopen(VST3Module::binaryPath(testBundle(bundleName)).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

// The bundle numbers of the test bundles.
enum TestBundleNumber : uint32_t {
    testInstrumentBundle = 1,
    testEffectsBundle = 2,
    testMultiClassBundle = 3,
    testInstrumentEffectBundle = 4,
};
