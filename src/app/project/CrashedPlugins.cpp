/*
 * Keeps one application-wide list of refused plug-ins and matches descriptors against it by bundle
 * path and class. The list is replaced as a whole, and emptied when a document open ends.
 */
#include "app/project/CrashedPlugins.h"

#include "catalogue/VST3BundleFiles.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <variant>

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    // The unsigned char parameters matter: toupper is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

} // namespace

CrashedPlugins& CrashedPlugins::shared()
{
    static CrashedPlugins plugins;
    return plugins;
}

void CrashedPlugins::refuseAtNextOpen(std::vector<Entry> entries)
{
    entries_ = std::move(entries);
}

std::optional<std::string> CrashedPlugins::refusal(const PluginDescriptor& descriptor) const
{
    const auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&descriptor.source);
    if (!vst3 || entries_.empty())
        return std::nullopt;
    const std::string path = resolvedPath(vst3->bundleURL.toLocalFile()).toStdString();
    for (const Entry& entry : entries_) {
        if (entry.bundlePath != path)
            continue;
        // A class ID absent on either side matches the whole bundle, so a descriptor without one
        // is refused too.
        if (!entry.classID || !vst3->classID || equalIgnoringCase(*entry.classID, *vst3->classID))
            return entry.reason;
    }
    return std::nullopt;
}

void CrashedPlugins::documentOpenEnded()
{
    entries_.clear();
}
