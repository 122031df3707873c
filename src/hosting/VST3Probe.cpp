/*
 * Opens VST3 bundles and reports their classes as JSON, as readable text or as a single kind, and
 * finds installed bundles on disk. Operations that take a bundle path go through openBundle, which
 * records the outcome in one process-wide text that lastOpenError reads back. An audio class's
 * kind comes from its subcategory text where that is decisive; otherwise a component is made
 * briefly and its buses are counted.
 */
#include "hosting/VST3Probe.h"

#include "hosting/FormatText.h"
#include "hosting/VST3HostApplication.h"
#include "hosting/VST3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::mutex lastOpenErrorLock;
std::string lastOpenErrorText;

void setLastOpenError(std::string text)
{
    const std::lock_guard guard(lastOpenErrorLock);
    lastOpenErrorText = std::move(text);
}

std::shared_ptr<VST3Module> openBundle(const std::string& bundlePath)
{
    std::string error;
    std::shared_ptr<VST3Module> module = VST3Module::open(bundlePath, error);
    // Written on success as well, so that an earlier failure's text does not linger.
    setLastOpenError(module ? std::string() : error);
    // The factory gets its host context before any caller lists its classes or makes an instance.
    if (module)
        module->factory().setHostContext(&VST3HostApplication::forProbe());
    return module;
}

// The kind the class's buses show; `fallback` when it cannot be instantiated.
std::string kindFromBuses(const VST3PluginFactory& factory, const VST3ClassInfo& info, const std::string& fallback)
{
    IPtr<IComponent> component = factory.createInstance<IComponent>(info.classID);
    if (!component)
        return fallback;
    // A component that refuses to initialise is released without terminate.
    if (component->initialize(&VST3HostApplication::forProbe()) != kResultOk)
        return fallback;
    // The counts are read between initialize and terminate, the span in which a component's buses
    // can be asked for.
    const int32 audioInputs = component->getBusCount(kAudio, kInput);
    const int32 audioOutputs = component->getBusCount(kAudio, kOutput);
    const int32 eventInputs = component->getBusCount(kEvent, kInput);
    component->terminate();
    // The order of the tests decides mixed cases. Without audio outputs a class is "other" even if
    // it takes events; with them, an event input outweighs audio inputs, so a class with all three
    // is an "instrument".
    if (audioOutputs <= 0)
        return "other";
    if (eventInputs > 0)
        return "instrument";
    // Audio outputs alone settle nothing, so the hint from the subcategories stands.
    if (audioInputs <= 0)
        return fallback;
    return "effect";
}

// By the subcategories when they name exactly one kind; else by the buses.
std::string kindOfClass(const VST3PluginFactory& factory, const VST3ClassInfo& info)
{
    const std::string subcategories = info.subcategoriesText();
    const bool instrument = subcategories.find("Instrument") != std::string::npos;
    const bool effect = subcategories.find("Fx") != std::string::npos;
    // "Instrument|Synth" or "Fx|Delay" is settled here without running the component; a text with
    // both words, or with neither, goes on to the buses.
    if (instrument != effect)
        return instrument ? "instrument" : "effect";
    // Both flags are equal at this point, so `instrument` tells the two cases apart: both words
    // fall back to "instrument", neither to "other".
    return kindFromBuses(factory, info, instrument ? "instrument" : "other");
}

// A plug-in's text fit for a terminal and for one line: written as inside a JSON
// string, so line breaks, escape sequences and other control characters
// (delete and the C1 controls included) and the line and paragraph separators
// show as escapes and a text cannot pass for a line of its own.
std::string escapedText(const std::string& text)
{
    // Non-ASCII text stays as UTF-8 and invalid bytes are replaced instead of making dump throw.
    // The byte tests below rely on this valid UTF-8.
    const std::string json = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Drops the quotes that dump puts around a string; an empty text leaves an empty view.
    const std::string_view inner = std::string_view(json).substr(1, json.size() - 2);
    std::string escaped;
    escaped.reserve(inner.size());
    for (size_t at = 0; at < inner.size(); ++at) {
        const auto byte = static_cast<unsigned char>(inner[at]);
        // Zero after the last byte, which lies outside the range tested below.
        const auto next = at + 1 < inner.size() ? static_cast<unsigned char>(inner[at + 1]) : 0;
        if (byte == 0x7F) {
            escaped += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escaped += formatText("\\u%04x", static_cast<unsigned>(next));
            ++at;
        } else if (inner.substr(at, 3) == "\xE2\x80\xA8" || inner.substr(at, 3) == "\xE2\x80\xA9") {
            // The two separators differ only in their third byte, A8 or A9.
            escaped += inner[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            at += 2;
        } else {
            escaped += inner[at];
        }
    }
    return escaped;
}

bool isAudioClass(const VST3ClassInfo& info)
{
    return info.category == kVstAudioEffectClass;
}

// The bundles below `folder`, sorted. A symbolic link to a bundle counts; the
// search never follows a link into a folder, so a link loop cannot trap it.
void findBundles(const std::filesystem::path& folder, std::vector<std::string>& paths)
{
    std::vector<std::string> found;
    std::error_code error;
    // A folder that does not exist sets `error`, so the loop body never runs and the folder adds
    // nothing.
    for (auto entry = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        // Separate from `error`, so that one entry that cannot be examined does not end the whole
        // search.
        std::error_code unreadable;
        if (entry->path().extension() == ".vst3" && entry->is_directory(unreadable)) {
            found.push_back(entry->path().string());
            // A bundle is itself a folder; its contents are not searched for further bundles.
            entry.disable_recursion_pending();
        }
    }
    std::sort(found.begin(), found.end());
    // Sorted before being appended, so the order of the folders themselves is kept.
    paths.insert(paths.end(), found.begin(), found.end());
}

} // namespace

std::optional<std::string> VST3Probe::audioClassesJSONInBundleAtPath(const std::string& bundlePath)
{
    // Held until the function returns, because the factory reference below belongs to the module.
    const std::shared_ptr<VST3Module> module = openBundle(bundlePath);
    if (!module)
        return std::nullopt;
    const VST3PluginFactory& factory = module->factory();
    const std::string factoryVendor = factory.vendor();
    nlohmann::json classes = nlohmann::json::array();
    for (const VST3ClassInfo& info : factory.classInfos()) {
        if (!isAudioClass(info))
            continue;
        classes.push_back({
            { "name", info.name },
            { "cid", info.classIDText() },
            { "kind", kindOfClass(factory, info) },
            { "vendor", info.vendor.empty() ? factoryVendor : info.vendor },
        });
    }
    // The factory gives UTF-8 texts; replacing is the last guard, so that the
    // answer is valid JSON whatever a plug-in says.
    return classes.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string VST3Probe::lastOpenError()
{
    const std::lock_guard guard(lastOpenErrorLock);
    return lastOpenErrorText;
}

std::string VST3Probe::describeBundleAtPath(const std::string& bundlePath)
{
    const std::shared_ptr<VST3Module> module = openBundle(bundlePath);
    if (!module)
        return "FAILED to open module: " + lastOpenError();
    const std::vector<VST3ClassInfo> classes = module->factory().classInfos();
    std::string description = formatText("factory vendor: %s, classes: %u\n",
        escapedText(module->factory().vendor()).c_str(), static_cast<unsigned>(classes.size()));
    for (const VST3ClassInfo& info : classes) {
        description += formatText("  class '%s' category=%s subCategories=%s vendor=%s version=%s\n",
            escapedText(info.name).c_str(), escapedText(info.category).c_str(),
            escapedText(info.subcategoriesText()).c_str(), escapedText(info.vendor).c_str(),
            escapedText(info.version).c_str());
    }
    return description;
}

std::optional<std::string> VST3Probe::classifyBundleAtPath(const std::string& bundlePath)
{
    const std::shared_ptr<VST3Module> module = openBundle(bundlePath);
    if (!module)
        return std::nullopt;
    return kindOfModule(*module);
}

std::string VST3Probe::kindOfModule(VST3Module& module)
{
    bool anyEffect = false;
    for (const VST3ClassInfo& info : module.factory().classInfos()) {
        if (!isAudioClass(info))
            continue;
        const std::string kind = kindOfClass(module.factory(), info);
        // Returns at once, so later classes are not instantiated. An effect is only remembered,
        // since an instrument may still follow: effect, then instrument gives "instrument".
        if (kind == "instrument")
            return kind;
        anyEffect = anyEffect || kind == "effect";
    }
    return anyEffect ? "effect" : "other";
}

std::optional<std::string> VST3Probe::inspectBundleAtPath(const std::string& bundlePath)
{
    const std::shared_ptr<VST3Module> module = openBundle(bundlePath);
    if (!module)
        return std::nullopt;
    std::string vendor = module->factory().vendor();
    // Leaves the separator as the only "|": an effect from vendor "A|B" gives "effect|A/B".
    std::replace(vendor.begin(), vendor.end(), '|', '/');
    return kindOfModule(*module) + "|" + vendor;
}

std::vector<std::string> VST3Probe::installedModulePaths()
{
    std::vector<std::filesystem::path> folders;
    // With HOME unset or empty the folder is left out; an empty home would give ".vst3" relative
    // to the working directory.
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(std::filesystem::path(home) / ".vst3");
    folders.emplace_back("/usr/lib/vst3");
    folders.emplace_back("/usr/local/lib/vst3");
    std::vector<std::string> paths;
    for (const std::filesystem::path& folder : folders)
        findBundles(folder, paths);
    return paths;
}
