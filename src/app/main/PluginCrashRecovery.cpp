#include "app/main/PluginCrashRecovery.h"

#include "app/project/ProjectController.h"
#include "catalogue/PluginRegistry.h"
#include "catalogue/VST3BundleFiles.h"
#include "core/PluginText.h"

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

// Longest texts a record's name or document is shown with; a record is read as
// written, so a name may be one word of thousands of letters.
constexpr qsizetype maxShownName = 100;
constexpr qsizetype maxShownPath = 300;

// `text` with its middle cut out so that `maxLength` characters remain, an
// ellipsis among them (never between the halves of a surrogate pair).
QString cutTo(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype head = (maxLength - 1) / 2;
    qsizetype tail = maxLength - 1 - head;
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

// A text of a record as it is shown: on one line, without controls, cut.
QString shown(const QString& text, qsizetype maxLength)
{
    return cutTo(QString::fromStdString(cleanPluginText(text.toStdString())), maxLength);
}

QString shownName(const std::string& name)
{
    return shown(QString::fromStdString(name), maxShownName);
}

QString documentSentence(const std::optional<QString>& path)
{
    if (!path)
        return QStringLiteral("An untitled document was open.");
    return QStringLiteral("The document \u201c%1\u201d was open (%2).")
        .arg(shown(QFileInfo(*path).completeBaseName(), maxShownName), shown(*path, maxShownPath));
}

// How many crashes the notice tells one by one; the rest are counted.
constexpr size_t crashesToldInFull = 3;

QString doing(const PluginAtWork& plugin)
{
    return QString::fromStdString(pluginWorkDoing(plugin.kind()));
}

// "Echo (rendering), Tape (its window was open)".
QString namedAtWork(const std::vector<PluginAtWork>& plugins)
{
    QStringList named;
    for (const PluginAtWork& plugin : plugins)
        named.append(QStringLiteral("%1 (%2)").arg(shownName(plugin.name), doing(plugin)));
    return named.join(QStringLiteral(", "));
}

// "Echo crashed Tidewhelk while rendering. …", or the several plug-ins at work.
QString crashSentence(const std::vector<PluginAtWork>& plugins, const std::optional<QString>& documentPath)
{
    if (plugins.size() == 1) {
        return QStringLiteral("%1 crashed Tidewhelk while %2. %3")
            .arg(shownName(plugins.front().name), doing(plugins.front()), documentSentence(documentPath));
    }
    return QStringLiteral("Several plugins were at work: %1. %2").arg(namedAtWork(plugins), documentSentence(documentPath));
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
    if (left.crashes.empty())
        return std::nullopt;
    // Each crashed process on its own: one plug-in alone at work in it is the
    // one that crashed it, whatever other processes were doing.
    std::vector<std::vector<PluginAtWork>> crashes;
    std::vector<CrashedPlugins::Entry> refused;
    QStringList marked;
    for (const PluginWork::Crash& crash : left.crashes) {
        std::vector<PluginAtWork> plugins = pluginsAtWork(crash.works);
        for (PluginAtWork& plugin : plugins) {
            if (const std::optional<PluginRecord> record = recordOf(plugin, registry); record && !record->name.empty())
                plugin.name = record->name;
        }
        if (plugins.size() == 1) {
            const PluginAtWork& plugin = plugins.front();
            const std::string reason = "Crashed Tidewhelk while " + pluginWorkDoing(plugin.kind());
            refused.push_back({ plugin.bundlePath, plugin.classID, reason });
            if (const std::optional<PluginRecord> record = recordOf(plugin, registry)) {
                registry.applyCheckResult(record->id, reason);
                if (!marked.contains(shownName(plugin.name)))
                    marked.append(shownName(plugin.name));
            }
        } else {
            for (const PluginAtWork& plugin : plugins)
                refused.push_back({ plugin.bundlePath, plugin.classID, "it was at work when Tidewhelk crashed" });
        }
        crashes.push_back(std::move(plugins));
    }
    if (!marked.isEmpty())
        registry.save();
    crashed.refuseAtNextOpen(std::move(refused));

    if (crashes.size() == 1 && left.earlierCrashes == 0) {
        const std::vector<PluginAtWork>& plugins = crashes.front();
        const std::optional<QString>& documentPath = left.crashes.front().documentPath;
        if (plugins.size() == 1) {
            const PluginAtWork& plugin = plugins.front();
            const QString name = shownName(plugin.name);
            QString text = documentSentence(documentPath);
            if (!marked.isEmpty())
                text += QStringLiteral(" %1 is now marked Broken in the Plugin Manager and switched off; Rescan Broken checks it again.").arg(name);
            text += QStringLiteral(" The next document you open leaves its slots empty and keeps their settings.");
            return Alert(Alert::Style::warning, QStringLiteral("%1 crashed Tidewhelk while %2").arg(name, doing(plugin)), text);
        }
        return Alert(Alert::Style::warning, QStringLiteral("Tidewhelk crashed while several plugins were at work"),
            QStringLiteral("At work: %1. %2 None of them is marked Broken, as any of them may have caused it. The next "
                           "document you open leaves their slots empty and keeps their settings.")
                .arg(namedAtWork(plugins), documentSentence(documentPath)));
    }

    // Several processes crashed since the last start (several windows ran, or
    // records piled up): one notice, the latest crashes told, the rest counted.
    const size_t total = crashes.size() + static_cast<size_t>(left.earlierCrashes);
    QStringList paragraphs;
    for (size_t index = 0; index < crashes.size() && index < crashesToldInFull; ++index) {
        paragraphs.append((index == 0 ? QStringLiteral("Latest: ") : QStringLiteral("Before that: "))
            + crashSentence(crashes[index], left.crashes[index].documentPath));
    }
    if (total > crashesToldInFull)
        paragraphs.append(QStringLiteral("%1 earlier crashes are not told here.").arg(total - crashesToldInFull));
    QString closing;
    if (marked.size() == 1)
        closing = QStringLiteral("%1 is now marked Broken in the Plugin Manager and switched off; Rescan Broken checks it again. ")
                      .arg(marked.front());
    else if (marked.size() > 1)
        closing = QStringLiteral("%1 are now marked Broken in the Plugin Manager and switched off; Rescan Broken checks them again. ")
                      .arg(marked.join(QStringLiteral(", ")));
    closing += QStringLiteral("The next document you open leaves the slots of the plugins at work in these crashes empty and keeps their settings.");
    paragraphs.append(closing);
    return Alert(Alert::Style::warning, QStringLiteral("Tidewhelk crashed %1 times during plugin work").arg(total),
        paragraphs.join(QStringLiteral("\n\n")));
}

void recordDocumentInUse(ProjectController& controller)
{
    const auto recordShown = [&controller] {
        const std::optional<QUrl>& url = controller.currentURL();
        PluginWork::setDocument(url ? std::optional(url->toLocalFile()) : std::nullopt);
    };
    QObject::connect(&controller, &ProjectController::documentReadStarted, &controller,
        [](const QUrl& url) { PluginWork::setDocument(url.toLocalFile()); });
    QObject::connect(&controller, &ProjectController::currentURLChanged, &controller, recordShown);
    QObject::connect(&controller, &ProjectController::isApplyingChanged, &controller, [recordShown](bool applying) {
        if (!applying)
            recordShown();
    });
}
