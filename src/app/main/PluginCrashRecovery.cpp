#include "app/main/PluginCrashRecovery.h"

#include "catalogue/PluginRegistry.h"
#include "catalogue/VST3BundleFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <map>

namespace {

using Kind = PluginWork::Kind;

// One plug-in at work: its bundle and class, what it was doing, its name.
struct PluginAtWork {
    std::string bundlePath; // symbolic links resolved
    std::optional<std::string> classID;
    // How many threads did each kind of work.
    std::map<Kind, int> works;
    std::string name;

    // The work most threads did (the first in Kind's order of those tied).
    Kind kind() const
    {
        return std::max_element(works.begin(), works.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    }
};

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The works grouped by plug-in, in the order first met. A work that names no
// class (an instance of the bundle's default class being made) belongs to the
// bundle's class at work, when one is.
std::vector<PluginAtWork> pluginsAtWork(const std::vector<PluginWork::Record>& works)
{
    std::vector<PluginAtWork> plugins;
    const auto find = [&plugins](const std::string& path, const std::optional<std::string>& classID) {
        return std::find_if(plugins.begin(), plugins.end(), [&](const PluginAtWork& plugin) {
            return plugin.bundlePath == path && (!classID || !plugin.classID || plugin.classID == classID);
        });
    };
    const auto join = [&](const PluginWork::Record& work, const std::string& path, std::optional<std::string> classID) {
        const auto found = find(path, classID);
        if (found == plugins.end()) {
            plugins.push_back({ path, std::move(classID), { { work.kind, 1 } }, work.plugin.name });
            return;
        }
        ++found->works[work.kind];
        if (!found->classID && classID) {
            found->classID = std::move(classID);
            found->name = work.plugin.name;
        }
    };
    for (const PluginWork::Record& work : works) {
        if (!work.plugin.classID.empty())
            join(work, resolvedPath(QString::fromStdString(work.plugin.bundlePath)).toStdString(), upperCase(work.plugin.classID));
    }
    for (const PluginWork::Record& work : works) {
        if (work.plugin.classID.empty())
            join(work, resolvedPath(QString::fromStdString(work.plugin.bundlePath)).toStdString(), std::nullopt);
    }
    return plugins;
}

// The registry record of the plug-in: its class record, else its bundle's own
// record (a bundle of one class keeps one).
std::optional<PluginRecord> recordOf(const PluginAtWork& plugin, const PluginRegistry& registry)
{
    std::optional<PluginRecord> bundleRecord;
    for (const PluginRecord& record : registry.records()) {
        if (record.format != PluginRecord::Format::vst3 || !record.path
            || resolvedPath(QString::fromStdString(*record.path)).toStdString() != plugin.bundlePath)
            continue;
        if (!record.classID) {
            bundleRecord = record;
            continue;
        }
        if (plugin.classID && upperCase(*record.classID) == *plugin.classID)
            return record;
    }
    return bundleRecord;
}

QString documentSentence(const std::optional<QString>& path)
{
    if (!path)
        return QStringLiteral("An untitled document was open.");
    return QStringLiteral("The document \u201c%1\u201d was open (%2).").arg(QFileInfo(*path).completeBaseName(), *path);
}

} // namespace

std::string pluginWorkDoing(PluginWork::Kind kind)
{
    switch (kind) {
    case Kind::making:
        return "loading";
    case Kind::loadingState:
        return "loading its saved settings";
    case Kind::rendering:
        return "rendering";
    case Kind::renderingNote:
        return "rendering a note";
    case Kind::editorAudio:
    case Kind::editorView:
        return "its window was open";
    }
    return "at work";
}

std::optional<Alert> recoverFromPluginCrash(const PluginWork::LeftBehind& left, PluginRegistry& registry,
    CrashedPlugins& crashed)
{
    std::vector<PluginAtWork> plugins = pluginsAtWork(left.works);
    if (plugins.empty())
        return std::nullopt;
    for (PluginAtWork& plugin : plugins) {
        if (const std::optional<PluginRecord> record = recordOf(plugin, registry); record && !record->name.empty())
            plugin.name = record->name;
    }

    std::vector<CrashedPlugins::Entry> refused;
    if (plugins.size() == 1) {
        const PluginAtWork& plugin = plugins.front();
        const std::string reason = "Crashed Tidewhelk while " + pluginWorkDoing(plugin.kind());
        refused.push_back({ plugin.bundlePath, plugin.classID, reason });
        crashed.refuseAtNextOpen(std::move(refused));
        const QString name = QString::fromStdString(plugin.name);
        QString text = documentSentence(left.documentPath);
        if (const std::optional<PluginRecord> record = recordOf(plugin, registry)) {
            registry.applyCheckResult(record->id, reason);
            registry.save();
            text += QStringLiteral(" %1 is now marked Broken in the Plugin Manager and switched off; Rescan Broken checks it again.").arg(name);
        }
        text += QStringLiteral(" The next document you open leaves its slots empty and keeps their settings.");
        return Alert(Alert::Style::warning,
            QStringLiteral("%1 crashed Tidewhelk while %2").arg(name, QString::fromStdString(pluginWorkDoing(plugin.kind()))),
            text);
    }

    QStringList named;
    for (const PluginAtWork& plugin : plugins) {
        refused.push_back({ plugin.bundlePath, plugin.classID, "it was at work when Tidewhelk crashed" });
        named.append(QStringLiteral("%1 (%2)").arg(
            QString::fromStdString(plugin.name), QString::fromStdString(pluginWorkDoing(plugin.kind()))));
    }
    crashed.refuseAtNextOpen(std::move(refused));
    return Alert(Alert::Style::warning, QStringLiteral("Tidewhelk crashed while several plugins were at work"),
        QStringLiteral("At work: %1. %2 None of them is marked Broken, as any of them may have caused it. The next "
                       "document you open leaves their slots empty and keeps their settings.")
            .arg(named.join(QStringLiteral(", ")), documentSentence(left.documentPath)));
}
