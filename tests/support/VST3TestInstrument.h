#pragma once

// Real VST3 instruments loaded in-process: the VST3 maker registered with a
// check that vouches for every descriptor (the catalogue's part at start-up),
// and the descriptor of an instrument class in a bundle.

#include "chain/PluginBackendFactory.h"
#include "chain/PluginDescriptor.h"
#include "hosting/VST3BackendMaker.h"

#include <QString>
#include <QUrl>

#include <string>

struct ScopedVST3Makers {
    ScopedVST3Makers()
    {
        registerVST3BackendMaker();
        setHostedPluginCheck([](const PluginDescriptor&) { return true; });
    }
    ~ScopedVST3Makers()
    {
        setHostedPluginCheck({});
        registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
    }
    ScopedVST3Makers(const ScopedVST3Makers&) = delete;
    ScopedVST3Makers& operator=(const ScopedVST3Makers&) = delete;
};

// The instrument class `name` of the bundle at `bundle`.
inline PluginDescriptor vst3InstrumentDescriptor(const std::string& bundle, const std::string& name)
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:" + name;
    descriptor.name = name;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.kind = PluginDescriptor::Kind::instrument;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(QString::fromStdString(bundle)), {} };
    return descriptor;
}
