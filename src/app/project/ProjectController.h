#pragma once

#include "app/document/ProjectFile.h"
#include "core/DetachedTask.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QThreadPool;
class QWidget;

// The open project document as a file: which file is open, whether the working
// state differs from what was last opened or saved, the main window's title, the
// recent documents, the questions asked before work is lost, and the reading
// and writing of document files. It holds none of the document's content: the
// main window builds and restores that through the four hooks it installs once
// its state is ready.
//
// Every document operation of the application goes through here (the File
// menu, Open Recent, documents handed over at start-up or by a second launch,
// the close button, quitting). Alerts go through the installed AlertPresenter,
// panels through the installed FileDialogs.
//
// A document is read and decoded on a thread of its own; meanwhile the window
// counts as applying it. File commands chosen while a document is written or
// opened wait for that to end (see holdWhileBusy).
//
// Published: currentURL, isDirty, recentURLs, title, isDocumentEdited, canSave,
// isApplying, leaveConfirmed, openingURL and isLeaveWaiting, each signal
// emitted only on a real change.
// Main thread only.
// A task of open, apply or openWithPanel refers to the controller, which must
// outlive it (the application's lives as long as the process).
class ProjectController : public QObject {
    Q_OBJECT
public:
    // How work that changes the working state by itself (not the user) makes
    // its change: `change` runs at once, and when the state was the baseline
    // of the dirty check before it, the state after it becomes the baseline.
    using KeepClean = std::function<void(const std::function<void()>& change)>;

    // The main window's part, installed together; the first four are required.
    struct Hooks {
        // The document of the current working state. forWriting is true only
        // when it goes into a file (plug-in states included, a render-born
        // sample copied out); documentURL is the file it is or will be stored
        // at, none for an untitled document. The header fields are left to the
        // controller.
        std::function<ProjectFile(bool forWriting, const std::optional<QUrl>& documentURL)> make;
        // Restores the working state from the document and answers the remarks
        // to show (empty when everything was restored).
        std::function<QCoro::Task<QStringList>(ProjectFile document, std::optional<QUrl> documentURL)> apply;
        // Whether some render was never exported.
        std::function<bool()> hasUnexportedRenders;
        // Run once at termination: closes editor windows, unloads the slots.
        std::function<void()> shutDown;
        // Optional. The fingerprint of the working state as the dirty check
        // compares it (see makeFingerprint), made without encoding again what
        // did not change since the last call. Without it the whole document
        // that make gives is encoded.
        std::function<std::optional<QByteArray>(const std::optional<QUrl>& documentURL)> fingerprint = {};
        // Optional. Makes the digests the fingerprint hook lacks: at once when
        // that is quick (false), else off the main thread (true), calling `done`
        // on the main thread once they are in, never before it has returned.
        std::function<bool(std::function<void()> done)> digestLargeParts = {};
        // Optional. The document for a file in two steps: called on the main
        // thread, it takes what it needs of the working state without copying
        // anything large (plug-in states and kept records are shared), and
        // answers a maker that builds the document on the writer's thread.
        // Without it, make(true) runs on the main thread.
        std::function<std::function<ProjectFile()>(const std::optional<QUrl>& documentURL)> makeForWriting = {};
        // Optional. Told what an open that the controller starts by itself (a
        // handed-over document) threw, so that the window shows it as it shows
        // a File command's: what was being done, and why it failed.
        DetachedFailure tellFailure = {};
        // Optional. Awaited once an applied document is in place, counts as
        // open and has its baseline, while the window uses it: the work the
        // apply left running (plug-ins still loading into its slots), which
        // makes its changes through `keepClean` so that a document nobody
        // edited stays unedited. Answers the remarks to show after the
        // apply's, or none when a later apply replaced the document first.
        std::function<QCoro::Task<std::optional<QStringList>>(KeepClean keepClean)> settle = {};
    };

    // The preference that holds the recent documents, newest first, as paths.
    static constexpr const char* recentDocumentsKey = "recentDocuments";
    static constexpr int maxRecentDocuments = 10;
    static constexpr const char* documentExtension = "evosys";
    static constexpr const char* newerVersionRemark
        = "This file was made with a newer version of the app. Anything this version doesn't know about is left out.";

    // The File commands that a save or an open holds back, each kept once (its
    // latest choice).
    enum class FileCommand { newDocument, open, openRecent, save, saveAs, leave };
    // What a held command does once the save or the open has ended.
    using HeldCommand = std::function<QCoro::Task<>()>;

    explicit ProjectController(QObject* parent = nullptr);

    // The open and save panels' filter: documents only.
    static QStringList nameFilters();
    // Where documents are read and decoded: one thread of its own, kept for
    // the process's life, so that an open never waits behind the renders of
    // a running Evolve.
    static QThreadPool& readingThread();
    // Where documents are encoded and written, for the same reason: a save
    // (the one a quit asks for included) never waits for a render to end.
    static QThreadPool& writingThread();

    const std::optional<QUrl>& currentURL() const { return currentURL_; }
    bool isDirty() const { return isDirty_; }
    const QList<QUrl>& recentURLs() const { return recentURLs_; }
    // "Tidewhelk" for an untitled document without changes, else "<name> — Tidewhelk".
    const QString& title() const { return title_; }
    // The window's edited mark.
    bool isDocumentEdited() const { return isDocumentEdited_; }
    // Save and Save As can run: the hooks are installed and no apply or save is running.
    bool canSave() const { return canSave_; }
    // A document is being written. Leaving, opening and saving again wait.
    bool isSaving() const { return isSaving_; }
    // A document is being read or restored. Open, Open Recent, New and saving
    // wait meanwhile (holdWhileBusy), so two restores never interleave.
    bool isApplying() const { return isApplying_; }
    // A document is being read, before its restore starts.
    bool isReading() const { return isReading_; }
    // The document being opened, from the start of its read until it is in
    // place (or its open has ended otherwise); none when no open runs.
    const std::optional<QUrl>& openingURL() const { return openingURL_; }
    // A leave chosen during a save or an open waits for it to end.
    bool isLeaveWaiting() const { return isLeaveWaiting_; }
    bool hasHooks() const { return hooks_.has_value(); }
    // A document asked for before the hooks existed; the last one asked wins.
    const std::optional<QUrl>& pendingURL() const { return pendingURL_; }
    // The user agreed to leave through the close button. Cleared only by
    // leaveAbandoned.
    bool leaveConfirmed() const { return leaveConfirmed_; }
    // The baseline of the dirty check.
    const std::optional<QByteArray>& savedFingerprint() const { return savedFingerprint_; }

    // "Untitled", or the current file's name without its extension.
    QString displayName() const;

    // Installs the main window's hooks, takes the baseline from the state they
    // show, and opens a pending document (asking first) in a task of its own.
    void installHooks(Hooks hooks);
    // Runs the shutDown hook once; nothing without hooks.
    void shutDown();
    // The quit that followed a confirmed leave did not end the process (the
    // main window is shown again): the next close asks again and the next
    // shutDown runs the hook again.
    void leaveAbandoned();

    // A document handed over by the system: kept as pending while the hooks are
    // missing, else opened (asking first) in a task started after the current
    // event. Hand-overs that come while one is being opened (its question or
    // alert still up), restored or saved wait, and only the latest of them
    // opens afterwards.
    void openFromSystem(const QUrl& url);
    // Opens a document file, first asking whether the open one may be left
    // when askFirst is set. Before the hooks exist the URL waits as pending;
    // during a save or another open it waits (holdWhileBusy). The file is read
    // and decoded off the main thread, on a thread no render waits on, while
    // isApplying holds. When the read ends, what was chosen meanwhile for the
    // document the window still shows goes first: a leave, then Save and Save
    // As; the document is applied only when the leave did not go ahead and
    // every such save wrote its file. The task ends once the document is in
    // place: plug-ins still loading into its slots go on (Hooks::settle), and
    // the remarks show when they have ended.
    QCoro::Task<> open(QUrl url, bool askFirst);
    // Installs `document` as the open one: the apply hook restores it, then it
    // becomes the baseline under `url`; the given remarks, the hook's and the
    // settle's are shown together. False, with nothing changed, without hooks
    // or during another apply.
    QCoro::Task<bool> apply(ProjectFile document, std::optional<QUrl> url, QStringList remarks);
    // The File menu's Open: asks, shows the open panel, opens the chosen file.
    QCoro::Task<> openWithPanel();

    // True when the document was written. The bytes are made and written on a
    // render thread while the window goes on (the call returns once the file
    // is in place); the replace is atomic and every write is checked, so a
    // failed save (a full disk) leaves the old file whole, says why in "Could
    // not save …" and keeps the document dirty. Edits made meanwhile count as
    // changes after the save. Save and Save As chosen during a save or an
    // open wait for it (holdWhileBusy) and answer false.
    bool save();
    bool saveAs();
    bool write(const QUrl& url);

    // While a document is written or opened (read and restored), keeps
    // `command` (replacing one of the same kind chosen earlier) and answers
    // true; otherwise false, and the caller goes on. Once that has ended the
    // kept commands run one after the other, in the order they were last
    // chosen, each asking its usual questions; none runs after a failed save or
    // once leaving is confirmed. See open for what a read's end runs first.
    bool holdWhileBusy(FileCommand kind, HeldCommand command);

    // Recomputes isDirty and the title (the window calls it once a second).
    // Nothing without hooks or during an apply. When parts that changed are
    // large (see Hooks::digestLargeParts), they are digested off the main
    // thread first and the check follows once they are.
    void refreshDirtyState();
    // Asks about unexported renders, then about unsaved changes; true when the
    // open document may be left. A document handed over meanwhile waits for
    // the answers, and is dropped once a close has been agreed to.
    bool confirmLeave();
    // True without asking when no render is unexported.
    bool confirmDiscardUnexportedRenders();

    // The main window's close button, from its close event: true when the
    // window may close, after the other visible windows were closed (one that
    // refuses, such as a scan's progress, is hidden: it never holds the quit
    // up). Asks first, unless leaving was confirmed already (the quit that
    // follows does not ask again). During a save, or while a document is
    // opened, the close waits and is carried out when that ends (false now;
    // isLeaveWaiting meanwhile).
    bool closeButtonClicked(QWidget* mainWindow);

    void noteRecentDocument(const QUrl& url);
    // The File menu's Clear Menu.
    void clearRecentDocuments();

    // The document's bytes as the dirty check compares them. An untitled
    // document's evolve input and DNA inheritance do not count, so choosing them
    // in a fresh window is no change. None when it cannot be encoded.
    std::optional<QByteArray> makeFingerprint(const ProjectFile& document) const;
    // The same for a document that has a file (`hasFile`) or not.
    static std::optional<QByteArray> makeFingerprint(const ProjectFile& document, bool hasFile);

signals:
    void currentURLChanged();
    void isDirtyChanged(bool isDirty);
    void recentURLsChanged();
    void titleChanged(const QString& title);
    void isDocumentEditedChanged(bool isDocumentEdited);
    void canSaveChanged(bool canSave);
    void isApplyingChanged(bool isApplying);
    void leaveConfirmedChanged(bool leaveConfirmed);
    void openingURLChanged();
    void isLeaveWaitingChanged(bool isLeaveWaiting);
    // open() starts reading `url`, as part of the apply (isApplying holds).
    void documentReadStarted(const QUrl& url);

private:
    void setCurrentURL(std::optional<QUrl> url);
    void setDirty(bool dirty);
    void setApplying(bool applying);
    void setSaving(bool saving);
    void setLeaveConfirmed(bool confirmed);
    void setOpeningURL(std::optional<QUrl> url);
    // Save and Save As without waiting for a save or an open.
    bool saveNow();
    bool saveAsNow();
    // A save or an open runs: File commands wait.
    bool isBusy() const { return isSaving_ || isApplying_ || isOpening_; }
    // Keeps `command` as the latest of its kind.
    void hold(FileCommand kind, HeldCommand command);
    // Takes the held commands of `kind` out, in the order chosen.
    std::vector<HeldCommand> takeHeld(FileCommand kind);
    void dropHeld();
    void updateLeaveWaiting();
    // Runs the held commands after the current event, unless they run already.
    void runHeldCommandsSoon();
    QCoro::Task<> runHeldCommands();
    // At the end of a read: the leave, then the saves chosen during it, on the
    // document the window still shows. True when the read document may be
    // applied: no leave went ahead and every save wrote its file.
    QCoro::Task<bool> runHeldForShownDocument();
    // Applies with isApplying already set, and clears it.
    QCoro::Task<bool> applyWhileApplying(ProjectFile document, std::optional<QUrl> url, QStringList remarks);
    // Waits for the apply's settle, then shows the remarks, unless a later
    // apply came first.
    static QCoro::Task<> showRemarksOnceSettled(QPointer<ProjectController> self, uint64_t apply,
        std::function<QCoro::Task<std::optional<QStringList>>(KeepClean)> settle, QStringList remarks);
    void keepClean(const std::function<void()>& change);
    static void showRemarks(const QStringList& remarks);
    void setRecentURLs(QList<QUrl> urls);
    void updateCanSave();
    void updateWindowTitle();
    // The dirty check, made now on the main thread whatever it takes.
    void updateDirtyState();
    std::optional<QByteArray> fingerprintOfCurrentState() const;
    std::optional<QByteArray> fingerprintOf(const std::optional<QUrl>& documentURL) const;
    // Opens the waiting hand-overs, one at a time, once nothing else runs.
    void resumeHandOvers();
    QCoro::Task<> openHandOvers();

    std::optional<Hooks> hooks_;
    std::optional<QUrl> pendingURL_;
    bool leaveConfirmed_ = false;
    std::optional<QUrl> currentURL_;
    bool isDirty_ = false;
    QList<QUrl> recentURLs_;
    std::optional<QByteArray> savedFingerprint_;
    bool isApplying_ = false;
    // The file is being read; and, from the read's start until the restore
    // starts, an open is under way (no other open or hand-over starts).
    bool isReading_ = false;
    bool isOpening_ = false;
    bool isSaving_ = false;
    std::optional<QUrl> openingURL_;
    // Raised by every apply, so that a settle that ends late can tell.
    uint64_t applies_ = 0;
    // Large parts are being digested for the dirty check.
    bool isDigesting_ = false;
    // The commands chosen during a save or an open, in the order they were
    // last chosen.
    std::vector<std::pair<FileCommand, HeldCommand>> held_;
    bool isLeaveWaiting_ = false;
    bool isRunningHeld_ = false;
    // The latest hand-over not yet opened, and whether a task opens them.
    std::optional<QUrl> handedOverURL_;
    bool isOpeningHandOvers_ = false;
    // The questions of confirmLeave are up.
    bool isAskingToLeave_ = false;
    bool shutDownDone_ = false;
    QString title_;
    bool isDocumentEdited_ = false;
    bool canSave_ = false;
};
