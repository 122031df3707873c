/*
 * Gives plug-ins the host's name and keeps two separate host objects, each made on first use.
 */
#include "hosting/VST3HostApplication.h"

#include "hosting/VST3StringConversion.h"

Steinberg::tresult PLUGIN_API VST3HostApplication::getName(Steinberg::Vst::String128 name)
{
    // 128 is the room in a String128, in UTF-16 units.
    copyUtf16("Tidewhelk", name, 128);
    return Steinberg::kResultOk;
}

VST3HostApplication& VST3HostApplication::forHostBridge()
{
    static VST3HostApplication application;
    return application;
}

VST3HostApplication& VST3HostApplication::forProbe()
{
    static VST3HostApplication application;
    return application;
}
