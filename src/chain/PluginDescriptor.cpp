/*
 * Converts plug-in formats to and from their persisted text, names the kinds and sorts descriptors
 * by name. Parsing compares against rawValue, so the spellings stand in one place.
 */
#include "chain/PluginDescriptor.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <numeric>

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
    // A new format has to be added to this list as well as to rawValue, or its text could be
    // written but not read back.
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

void sortPluginDescriptorsByName(std::vector<PluginDescriptor>& descriptors)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // compare(), not sort keys: under the C locale a sort key ignores the case setting.
    std::vector<QString> names;
    names.reserve(descriptors.size());
    for (const PluginDescriptor& descriptor : descriptors)
        names.push_back(QString::fromStdString(descriptor.name));
    // Indices are sorted instead of descriptors, so each name is converted only once. The names b,
    // A, c start as 0, 1, 2 and end as 1, 0, 2.
    std::vector<size_t> order(descriptors.size());
    std::iota(order.begin(), order.end(), size_t { 0 });
    std::stable_sort(order.begin(), order.end(),
        [&collator, &names](size_t a, size_t b) { return collator.compare(names[a], names[b]) < 0; });
    std::vector<PluginDescriptor> sorted;
    sorted.reserve(descriptors.size());
    // Each index occurs once, so no descriptor is moved from twice.
    for (size_t index : order)
        sorted.push_back(std::move(descriptors[index]));
    descriptors = std::move(sorted);
}
