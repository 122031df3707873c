/*
 * Gets a loaded plug-in's current settings and writes them to a file the user picks.
 * exportPluginPreset turns away slots with nothing to export and starts runPluginPresetExport as a
 * detached task, which waits for the bytes, asks for a path, renames an Audio Unit preset to match
 * it and saves. The folder is stored only after a successful save and read back at the next
 * export, so a cancelled or failed one leaves it alone. The path helpers turn a plug-in's own text
 * into single folder and file names.
 */
#include "ui/chain/PluginPresetExport.h"

#include "app/services/FileDialogs.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/DetachedTask.h"
#include "core/PreferenceStore.h"
#include "hosting/audiounit/AUPresetFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <exception>

namespace {

// Read through AppSettings and written through PreferenceStore, so both must go by this one key.
const std::string lastFolderKey = "lastPresetExportFolder";

// Cuts at the last grapheme boundary where both limits still hold. A text of 100 three-byte
// characters is within the length limit but takes 300 bytes, so it is cut after 66 of them, at 198
// bytes.
QString capped(const QString& text)
{
    if (text.size() <= maxPresetPathPartLength && text.toUtf8().size() <= maxPresetPathPartBytes)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    // A grapheme is taken whole or not at all: end and bytes move on only once it fits, so
    // surrogate pairs and combining marks are not split. If even the first is too large, the
    // result is empty.
    for (qsizetype next = graphemes.toNextBoundary(); next != -1; next = graphemes.toNextBoundary()) {
        const qsizetype graphemeBytes = QStringView(text).mid(end, next - end).toUtf8().size();
        if (next > maxPresetPathPartLength || bytes + graphemeBytes > maxPresetPathPartBytes)
            break;
        bytes += graphemeBytes;
        end = next;
    }
    return text.left(end);
}

bool isEmptyOrDots(const QString& text)
{
    // True for an empty text as well. Names such as "." and ".." must be caught, since in a path
    // they mean the current and the parent folder.
    return std::all_of(text.begin(), text.end(), [](QChar character) { return character == u'.'; });
}

void tell(const QString& message, const QString& informativeText)
{
    runAlert(Alert { Alert::Style::warning, message, informativeText });
}

// The plug-in's bytes, or for an Audio Unit the same preset carrying the
// chosen file's name, when the renaming works.
QByteArray presetToWrite(const QByteArray& data, const QString& extension, const QString& path)
{
    if (extension != QStringLiteral("aupreset"))
        return data;
    // The export does not depend on the new name: an exception, no result and an empty result all
    // fall back to the plug-in's own bytes.
    try {
        // completeBaseName drops only the last suffix, so "Lead 1.5.aupreset" names the preset
        // "Lead 1.5".
        const std::optional<QByteArray> renamed
            = renameAUPresetData(data, QFileInfo(path).completeBaseName().toStdString());
        if (renamed && !renamed->isEmpty())
            return *renamed;
    } catch (const std::exception&) {
    }
    return data;
}

} // namespace

void exportPluginPreset(const std::shared_ptr<PluginModuleInstance>& slot, PresetExportClock clock)
{
    if (!slot || !slot->backend())
        return;
    const std::optional<PluginDescriptor>& descriptor = slot->descriptor();
    if (!descriptor || descriptor->format == PluginDescriptor::Format::module)
        return;
    const QString extension = descriptor->format == PluginDescriptor::Format::au ? QStringLiteral("aupreset")
                                                                                  : QStringLiteral("vstpreset");
    if (!clock)
        clock = [] { return QDateTime::currentDateTime(); };
    startDetached(runPluginPresetExport(slot, *descriptor, extension, std::move(clock)),
        QStringLiteral("exporting the plugin's preset"));
}

// The parameters are taken by value because the coroutine keeps them across co_await, when
// exportPluginPreset has long returned; a reference to its locals or to the slot's descriptor
// could dangle or change meanwhile.
QCoro::Task<> runPluginPresetExport(std::shared_ptr<PluginModuleInstance> slot, PluginDescriptor descriptor,
    QString extension, PresetExportClock clock)
{
    const QString name = QString::fromStdString(descriptor.name);
    const std::optional<QByteArray> data = co_await slot->presets().data();
    if (!data) {
        tell(QStringLiteral("The preset could not be made."), name + QStringLiteral(" did not give its settings."));
        co_return;
    }

    const QString folder = rememberedPresetFolder().value_or(defaultPresetFolder(descriptor.manufacturer, descriptor.name));
    // May fail; the panel is given the folder all the same.
    QDir().mkpath(folder);
    // Preset exports keep a folder of their own, apart from the other panels'.
    const std::optional<QString> path = runFileDialog({ .kind = FileDialogRequest::Kind::save,
        .title = QStringLiteral("Export the settings of %1 as they are now, as a .%2").arg(name, extension),
        .folder = folder,
        .proposedName = defaultPresetFileName(descriptor.name, clock()) + u'.' + extension,
        .nameFilters = { QStringLiteral("Preset (*.%1)").arg(extension) },
        .prompt = QStringLiteral("Export"),
        .remembersFolder = false });
    if (!path)
        co_return;

    // Written whole or not at all; a file already there is replaced.
    QSaveFile file(*path);
    const QByteArray bytes = presetToWrite(*data, extension, *path);
    // The steps stop at the first failure, and a short write counts as one. Until commit succeeds
    // the data sits in a temporary file, so an earlier file at the path keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        tell(QStringLiteral("The preset could not be saved."), file.errorString());
        co_return;
    }
    PreferenceStore::shared().setValue(lastFolderKey, QFileInfo(*path).absolutePath().toStdString());
}

QString presetPathPart(const QString& text)
{
    QString part;
    part.reserve(text.size());
    for (const QChar character : text) {
        if (character.category() == QChar::Other_Control)
            continue;
        part += character == u'/' || character == u':' ? QChar(u'-') : character;
    }
    // The first trim keeps leading spaces from using up the limits; the second removes a space
    // that the cut may have left at the end.
    part = capped(part.trimmed()).trimmed();
    return isEmptyOrDots(part) ? QStringLiteral("Preset") : part;
}

QString defaultPresetFolder(const std::string& manufacturer, const std::string& name)
{
    const QString maker = manufacturer.empty() ? QStringLiteral("VST3") : QString::fromStdString(manufacturer);
    // Each part is cleaned by itself, so a maker "A/B" gives the one folder "A-B" and not two
    // levels. Both go into a single arg call, so a "%2" inside the maker's text is not taken for a
    // placeholder.
    return QDir(QDir::homePath())
        .filePath(QStringLiteral(".vst3/presets/%1/%2").arg(presetPathPart(maker), presetPathPart(QString::fromStdString(name))));
}

std::optional<QString> rememberedPresetFolder()
{
    const std::optional<std::string> stored = AppSettings::readText(lastFolderKey);
    if (!stored)
        return std::nullopt;
    const QString folder = QString::fromStdString(*stored);
    // A folder that has been deleted since the last export counts as none, and the export then
    // proposes the default one.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

QString defaultPresetFileName(const std::string& name, const QDateTime& time)
{
    // The stamp adds a space and 15 characters, so with at most 200 bytes of name and the 10 of
    // ".vstpreset" the file name stays within 226 bytes.
    return presetPathPart(QString::fromStdString(name)) + u' '
        + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm"));
}
