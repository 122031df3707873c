#pragma once

#include "app/export/DraggedFile.h"
#include "engine/SoundItem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class CommandRegistry;
class FailureNotices;
class RenderColumns;

// Writing renders out of the window: the output folder, exports by the user's
// commands and for every new generation, and the files of a drag out with
// what they mean for the renders once the drag ends.
//
// Main thread only; the files are written on the render pool (exports) or at
// once (a drag's files, which the drag needs before it starts). Each published
// value has a change signal, emitted only when the value really changes.
class RenderExport : public QObject {
    Q_OBJECT
public:
    // `desktopFolder`: where default output folders go; the temporary folder
    // when none. `failureNotices` gathers the lines of files that could not be
    // written. Both objects must outlive this one.
    RenderExport(RenderColumns& renderColumns, FailureNotices& failureNotices, std::optional<QString> desktopFolder,
        QObject* parent = nullptr);

    // The name of what the renders come from (the instrument's, or the sample
    // file's without its extension), for the export subfolder; none without a
    // source. The source panel keeps it current.
    const std::optional<QString>& sourceName() const { return sourceName_; }
    void setSourceName(std::optional<QString> name);
    // Where renders are exported (a folder path).
    const QString& outputFolderURL() const { return outputFolderURL_; }
    void setOutputFolderURL(QString folder);
    // The user chose the output folder; the source no longer moves it.
    bool hasCustomOutputFolder() const { return hasCustomOutputFolder_; }
    void setHasCustomOutputFolder(bool custom);
    // A custom output folder gets a subfolder named after the source. The
    // preference "exportWithSourceName", true when absent.
    bool exportWithSourceName() const;
    void setExportWithSourceName(bool on);
    // A manual export is running.
    bool isExporting() const { return isExporting_; }
    void setIsExporting(bool exporting);
    // Renders whose file promise was fulfilled during the current drag out.
    const std::set<QUuid>& promisedIDs() const { return promisedIDs_; }
    void setPromisedIDs(std::set<QUuid> ids);
    // A dragged render was dropped on the source panel; the drag out reads and clears it.
    bool droppedInternally() const { return droppedInternally_; }
    void setDroppedInternally(bool dropped);

    // The name without the extension of its last path component: the text from
    // that component's last dot on, when the dot neither begins nor ends it.
    static QString withoutPathExtension(const QString& name);
    // The default output folder for a source of that name: "Tidewhelk - " and the
    // name without its extension, made safe as one folder name, on the Desktop.
    QString sourceOutputFolder(const QString& sourceName) const;
    // A new source moves the output folder to its default one, unless the user
    // chose the folder.
    void followSource(const QString& sourceName);
    // Where exports and dragged files are written: the output folder, or its
    // subfolder named after the source when the user chose the folder.
    // Published: exportFolderChanged follows every change of what it is made
    // of (the folder, the choice, the preference, the source's name).
    QString exportFolder() const;

    // Writes the renders, in this order, into the export folder of this moment,
    // one after the other on the render pool, then marks those written as
    // exported. isExporting stays true until every run started here has ended.
    // A render that cannot be written prints "Failed to export <name>:
    // <reason>" and the run goes on. Nothing for no renders.
    void exportSounds(std::vector<SoundItem> renders);
    void exportSelected();
    // The whole column holding the selected render; nothing without one.
    void exportColumn();
    // Every render, column by column, top to bottom.
    void exportAll();
    // Writes a generation just put into the columns, as exportSounds does but
    // behind the renders in the pool's queue and leaving isExporting alone; a
    // failure prints "Auto export failed for <name>: <reason>".
    void autoExportGeneration(std::vector<SoundItem> renders);
    // Registers Export Selected, Export Column and Export All; each may run
    // while no export is running and it has renders to write.
    void registerCommands(CommandRegistry& commands);

    // The folder panel, opened at the output folder: a chosen folder becomes
    // the output folder for good (the source no longer moves it).
    void chooseOutputFolder();

    // The render's earlier export while its file exists, else a new file
    // written as an export would write it; none, with a line on standard
    // output, when writing fails. Nothing is marked exported here.
    std::optional<DraggedFile> fileForDrag(const SoundItem& render);
    // The files of the renders, in their order, each written through
    // fileForDrag; those that could not be written are left out.
    std::vector<DraggedFile> filesForDrag(const std::vector<SoundItem>& renders);
    // A promised file was copied to `destination`: outside a temporary place
    // the render is marked exported there and a file new for the drag goes.
    void finishFilePromise(const DraggedFile& file, const QString& destination);
    // The drag ended; `accepted`: a target outside the window took the drop.
    // Outside: the files not delivered by promise mark their renders exported
    // and stay. Otherwise the files new for the drag are removed.
    void finishDrag(const std::vector<DraggedFile>& files, bool accepted);
    // Removes the file and, inner first, those of its created folders that are
    // empty; failures are ignored.
    static void removeDragFile(const DraggedFile& file);
    // A destination a receiving application only holds for a while: a cache
    // or temporary folder, links resolved.
    static bool isTemporaryPlace(const QString& path);

signals:
    void outputFolderURLChanged();
    void hasCustomOutputFolderChanged();
    void exportWithSourceNameChanged();
    void exportFolderChanged();
    void isExportingChanged();
    void promisedIDsChanged();
    void droppedInternallyChanged();

private:
    void preferenceDidChange(const QString& key);
    // Announces the export folder when it is no longer the one last announced.
    void followExportFolder();
    // One run of exportSounds or autoExportGeneration.
    void startExport(std::vector<SoundItem> renders, bool manual);
    static QCoro::Task<> runExport(QPointer<RenderExport> self, std::vector<SoundItem> renders, QString folder,
        bool manual);

    RenderColumns& renderColumns_;
    FailureNotices& failureNotices_;
    std::optional<QString> desktopFolder_;
    std::optional<QString> sourceName_;

    QString outputFolderURL_;
    bool hasCustomOutputFolder_ = false;
    bool exportWithSourceName_ = true; // the preference as last announced
    QString exportFolder_; // as last announced
    bool isExporting_ = false;
    std::set<QUuid> promisedIDs_;
    bool droppedInternally_ = false;
    // Manual export runs not yet ended; isExporting while any is.
    int runningManualExports_ = 0;
};
