#pragma once

#include "hosting/VST3PluginHost.h"

// The plug-in's side of a host, for tests: begin-edit and restart requests as a
// plug-in makes them, on any host however it was made (a backend's included).
// Never made itself: it derives only to reach the host's callbacks.
class SimulatingVST3PluginHost : public VST3PluginHost {
public:
    SimulatingVST3PluginHost() = delete;

    // The plug-in reports that the user began to edit `id`. Any thread.
    static void beginEdit(VST3PluginHost& host, Steinberg::Vst::ParamID id) { (host.*callbacksOf).beginEdit(id); }
    // The plug-in asks for a restart with `flags`; the host's answer. Any thread.
    static Steinberg::tresult restartComponent(VST3PluginHost& host, Steinberg::int32 flags)
    {
        return (host.*callbacksOf).restartComponent(flags);
    }

private:
    // Formed through this class, the pointer to the protected member reaches it
    // in every host.
    static constexpr HostCallbacks VST3PluginHost::* callbacksOf = &SimulatingVST3PluginHost::callbacks_;
};
