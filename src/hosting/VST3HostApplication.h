#pragma once

#include <public.sdk/source/vst/hosting/hostclasses.h>

// The host as plug-ins see it: the SDK's host application (which also makes the
// message and attribute-list objects that a component and its controller send
// each other), answering with this application's name.
class VST3HostApplication : public Steinberg::Vst::HostApplication {
public:
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;

    // The one host application of the host bridge, made on first use and kept
    // until the process ends. Main thread.
    static VST3HostApplication& forHostBridge();
    // The probe's own, apart from the host bridge's; made on first use and kept
    // until the process ends. Main thread.
    static VST3HostApplication& forProbe();
};
