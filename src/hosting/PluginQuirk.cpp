/*
 * Looks up which special treatment a VST3 plug-in needs and lists the table of such entries as
 * JSON. A lookup checks the environment switch, reads the bundle identifier from disk once, then
 * tests the entries one by one and gathers their flags. The listing turns the same table into
 * text, and the start-up mode prints it and ends the process.
 */
#include "hosting/PluginQuirk.h"

#include <QFile>
#include <QXmlStreamReader>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Info.plist files are small; anything larger is not one.
constexpr qint64 largestInfoPropertyList = 1024 * 1024;

// Comparing sizes first keeps std::equal from reading past the end of b. The casts are needed
// because tolower is undefined for negative char values.
bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The prefix test is case-sensitive, unlike the class test. A bundle whose identifier could not be
// read has an empty one, which no non-empty prefix matches, but its class can still match.
bool matches(const PluginQuirk::Match& match, const std::string& bundleID, const std::string& classID)
{
    if (const auto* prefix = std::get_if<PluginQuirk::Match::BundleIDPrefix>(&match.value))
        return !prefix->prefix.empty() && bundleID.starts_with(prefix->prefix);
    if (const auto* vst3Class = std::get_if<PluginQuirk::Match::VST3Class>(&match.value))
        return !classID.empty() && equalIgnoringCase(classID, vst3Class->classID);
    return false;
}

std::string matchText(const PluginQuirk::Match& match)
{
    if (const auto* prefix = std::get_if<PluginQuirk::Match::BundleIDPrefix>(&match.value))
        return "bundle-id:" + prefix->prefix;
    if (const auto* vst3Class = std::get_if<PluginQuirk::Match::VST3Class>(&match.value))
        return "vst3-class:" + vst3Class->classID;
    // std::get throws for another alternative, so a new kind of match needs its own branch above
    // this line.
    const auto& unit = std::get<PluginQuirk::Match::AudioUnit>(match.value);
    return "au:" + unit.type + ":" + unit.subtype + ":" + unit.manufacturer;
}

} // namespace

std::string PluginQuirk::rawValue(Flag flag)
{
    switch (flag) {
    case Flag::freshRenderInstance:
        return "freshRenderInstance";
    }
    return {};
}

const std::vector<PluginQuirk>& PluginQuirk::builtInQuirks()
{
    static const std::vector<PluginQuirk> table {
        { .match = { Match::VST3Class { "2046504473616C634255545A00000000" } },
            .flag = Flag::freshRenderInstance,
            .reason = "ZamTube keeps running state that neither a state load nor deactivating and activating "
                      "it clears: on a kept instance a render goes on from where the one before it ended",
            .referenceHost = "Tidewhelk's own render of the same DNA on a new instance",
            .test = "VST3Evolve.EveryZamEffectAndTheTestInstrumentRenderTheSameFromOneSeedOnAnyThreads",
            .added = "2026-12-17" },
    };
    return table;
}

bool PluginQuirk::isIgnoredByEnvironment()
{
    const char* value = std::getenv("TIDEWHELK_IGNORE_QUIRKS");
    return value && std::strcmp(value, "1") == 0;
}

std::string PluginQuirk::bundleIdentifier(const std::string& bundlePath)
{
    QFile file(QString::fromStdString((std::filesystem::path(bundlePath) / "Contents" / "Info.plist").string()));
    // A missing file has size 0 and is turned away by the failed open.
    if (file.size() > largestInfoPropertyList || !file.open(QIODevice::ReadOnly))
        return {};
    // The identifier is the string after the key CFBundleIdentifier in the
    // property list's top dictionary (<plist><dict>, depth 2).
    QXmlStreamReader reader(&file);
    // Counts open elements: plist is 1, its dict 2, and the dict's keys and values 3. Elements at
    // depth 3 are consumed whole, nested ones included, so a CFBundleIdentifier key inside a
    // nested dictionary is not seen.
    int depth = 0;
    bool identifierKeyRead = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth != 3)
            continue;
        const bool isKey = reader.name() == QLatin1String("key");
        const bool isString = reader.name() == QLatin1String("string");
        const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
        --depth; // readElementText consumed the element's end
        // Tested before the flag is updated, so only the element right after the key counts. For a
        // key CFBundleIdentifier followed by a string a.b, the first pass sets the flag and the
        // second returns "a.b"; a value of another type gives an empty result.
        if (identifierKeyRead)
            return isString ? text.toStdString() : std::string();
        identifierKeyRead = isKey && text == QLatin1String("CFBundleIdentifier");
    }
    // Reached when the key is absent or the XML is malformed, since a parse error also makes atEnd
    // true.
    return {};
}

std::set<PluginQuirk::Flag> PluginQuirk::flags(const std::string& bundlePath, const std::string& classID)
{
    return flags(builtInQuirks(), bundlePath, classID);
}

std::set<PluginQuirk::Flag> PluginQuirk::flags(const std::vector<PluginQuirk>& table, const std::string& bundlePath,
    const std::string& classID)
{
    std::set<Flag> found;
    // Checked first, so that no file is read when nothing could match.
    if (isIgnoredByEnvironment() || table.empty())
        return found;
    const std::string bundleID = bundleIdentifier(bundlePath);
    for (const PluginQuirk& quirk : table) {
        if (matches(quirk.match, bundleID, classID))
            found.insert(quirk.flag);
    }
    // A flag named by several matching entries appears once, as this is a set.
    return found;
}

std::string PluginQuirk::jsonText()
{
    return jsonText(builtInQuirks());
}

std::string PluginQuirk::jsonText(const std::vector<PluginQuirk>& table)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const PluginQuirk& quirk : table) {
        // nlohmann's objects keep their keys sorted.
        entries.push_back({ { "match", matchText(quirk.match) }, { "flag", rawValue(quirk.flag) },
            { "reason", quirk.reason }, { "referenceHost", quirk.referenceHost }, { "test", quirk.test },
            { "added", quirk.added } });
    }
    std::string text;
    try {
        // An indent of -1 keeps the text on one line, and the replace handler substitutes invalid
        // UTF-8 instead of throwing.
        text = entries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
        return "[]";
    }
    // Slashes only occur inside strings, where the listing escapes them.
    std::string escaped;
    escaped.reserve(text.size());
    // For example, a/b becomes a\/b, which JSON parsers read back as a/b.
    for (const char c : text) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void handleListQuirksMode(int argc, char** argv)
{
    bool asked = false;
    for (int i = 1; i < argc; ++i)
        asked = asked || std::strcmp(argv[i], "--list-quirks") == 0;
    if (!asked)
        return;
    const std::string text = PluginQuirk::jsonText() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    // _exit runs no exit handlers or static destructors and does not flush stdio, so buffered
    // output would be lost without these flushes.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}
