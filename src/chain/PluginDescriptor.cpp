#include "chain/PluginDescriptor.h"

std::string_view rawValue(PluginDescriptor::Format format)
{
    switch (format) {
    case PluginDescriptor::Format::au:
        return "AU";
    case PluginDescriptor::Format::vst3:
        return "VST3";
    case PluginDescriptor::Format::module:
        return "MOD";
    }
    return {};
}

std::optional<PluginDescriptor::Format> formatFromRawValue(std::string_view text)
{
    for (auto format : { PluginDescriptor::Format::au, PluginDescriptor::Format::vst3, PluginDescriptor::Format::module }) {
        if (rawValue(format) == text)
            return format;
    }
    return std::nullopt;
}

std::string_view kindName(PluginDescriptor::Kind kind)
{
    return kind == PluginDescriptor::Kind::instrument ? "instrument" : "effect";
}
