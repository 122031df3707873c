#pragma once

#include "chain/ModuleType.h"

#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// An Audio Unit component of the hosting layer's component layer; the chain only
// carries it from the catalogue to the backend factory.
class AudioUnitComponent;

// One choosable plug-in class or built-in module: what can fill a slot.
// Identified by `id` ("au:…", "vst3:…" or "mod:…", made by the catalogue).
struct PluginDescriptor {
    enum class Kind { effect, instrument };

    // Persisted as its raw value ("AU", "VST3", "MOD").
    enum class Format { au, vst3, module };

    struct AudioUnitSource {
        std::shared_ptr<const AudioUnitComponent> component;
    };
    struct VST3Source {
        QUrl bundleURL;
        std::optional<std::string> classID;
    };
    // What the backend is made from: an Audio Unit component, a VST3 class in a
    // bundle, or a built-in module type.
    using Source = std::variant<AudioUnitSource, VST3Source, ModuleType>;

    std::string id;
    std::string name;
    std::string manufacturer;
    Format format = Format::module;
    Source source = ModuleType::chorus;
    Kind kind = Kind::effect;
};

std::string_view rawValue(PluginDescriptor::Format format);

// Exact, case-sensitive match against "AU", "VST3" and "MOD"; any other text gives none.
std::optional<PluginDescriptor::Format> formatFromRawValue(std::string_view text);

// The case name, as written into text keys: "effect" or "instrument".
std::string_view kindName(PluginDescriptor::Kind kind);

// Sorts by `name`, ascending, comparing as the user's locale does and ignoring
// case; descriptors with equal names keep their order. Main thread.
void sortPluginDescriptorsByName(std::vector<PluginDescriptor>& descriptors);
