#pragma once

#include "app/document/ProjectFile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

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
// Published: currentURL, isDirty, recentURLs, title, isDocumentEdited, canSave
// and isApplying, each signal emitted only on a real change. Main thread only.
// A task of open, apply or openWithPanel refers to the controller, which must
// outlive it (the application's lives as long as the process).
class ProjectController : public QObject {
    Q_OBJECT
public:
    // The main window's part, installed together; all four are required.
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
    };

    // The preference that holds the recent documents, newest first, as paths.
    static constexpr const char* recentDocumentsKey = "recentDocuments";
    static constexpr int maxRecentDocuments = 10;
    static constexpr const char* documentExtension = "evosys";
    static constexpr const char* newerVersionRemark
        = "This file was made with a newer version of the app. Anything this version doesn't know about is left out.";

    explicit ProjectController(QObject* parent = nullptr);

    // The open and save panels' filter: documents only.
    static QStringList nameFilters();

    const std::optional<QUrl>& currentURL() const { return currentURL_; }
    bool isDirty() const { return isDirty_; }
    const QList<QUrl>& recentURLs() const { return recentURLs_; }
    // "Tidewhelk" for an untitled document without changes, else "<name> — Tidewhelk".
    const QString& title() const { return title_; }
    // The window's edited mark.
    bool isDocumentEdited() const { return isDocumentEdited_; }
    // Save and Save As can run: the hooks are installed and no apply is running.
    bool canSave() const { return canSave_; }
    // A document is being restored. Open, Open Recent, New and saving are
    // refused meanwhile, so two restores never interleave.
    bool isApplying() const { return isApplying_; }
    bool hasHooks() const { return hooks_.has_value(); }
    // A document asked for before the hooks existed; the last one asked wins.
    const std::optional<QUrl>& pendingURL() const { return pendingURL_; }
    // The user agreed to leave through the close button; never cleared.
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

    // A document handed over by the system: kept as pending while the hooks are
    // missing, else opened (asking first) in a task started after the current
    // event.
    void openFromSystem(const QUrl& url);
    // Opens a document file, first asking whether the open one may be left
    // when askFirst is set. Before the hooks exist the URL waits as pending;
    // during an apply it is refused.
    QCoro::Task<> open(QUrl url, bool askFirst);
    // Installs `document` as the open one: the apply hook restores it, then it
    // becomes the baseline under `url`; the given remarks and the hook's are
    // shown together. False, with nothing changed, without hooks or during
    // another apply.
    QCoro::Task<bool> apply(ProjectFile document, std::optional<QUrl> url, QStringList remarks);
    // The File menu's Open: asks, shows the open panel, opens the chosen file.
    QCoro::Task<> openWithPanel();

    // True when the document was written.
    bool save();
    bool saveAs();
    bool write(const QUrl& url);

    // Recomputes isDirty and the title (the window calls it once a second).
    // Nothing without hooks or during an apply.
    void refreshDirtyState();
    // Asks about unexported renders, then about unsaved changes; true when the
    // open document may be left.
    bool confirmLeave();
    // True without asking when no render is unexported.
    bool confirmDiscardUnexportedRenders();

    // The main window's close button, from its close event: true when the
    // window may close, after the other visible windows were closed. Asks
    // first, unless leaving was confirmed already (the quit that follows does
    // not ask again).
    bool closeButtonClicked(QWidget* mainWindow);

    void noteRecentDocument(const QUrl& url);
    // The File menu's Clear Menu.
    void clearRecentDocuments();

    // The document's bytes as the dirty check compares them. An untitled
    // document's evolve input and DNA inheritance do not count, so choosing them
    // in a fresh window is no change. None when it cannot be encoded.
    std::optional<QByteArray> makeFingerprint(const ProjectFile& document) const;

signals:
    void currentURLChanged();
    void isDirtyChanged(bool isDirty);
    void recentURLsChanged();
    void titleChanged(const QString& title);
    void isDocumentEditedChanged(bool isDocumentEdited);
    void canSaveChanged(bool canSave);
    void isApplyingChanged(bool isApplying);

private:
    void setCurrentURL(std::optional<QUrl> url);
    void setDirty(bool dirty);
    void setApplying(bool applying);
    void setRecentURLs(QList<QUrl> urls);
    void updateCanSave();
    void updateWindowTitle();
    std::optional<QByteArray> fingerprintOfCurrentState() const;
    void openLater(QUrl url);

    std::optional<Hooks> hooks_;
    std::optional<QUrl> pendingURL_;
    bool leaveConfirmed_ = false;
    std::optional<QUrl> currentURL_;
    bool isDirty_ = false;
    QList<QUrl> recentURLs_;
    std::optional<QByteArray> savedFingerprint_;
    bool isApplying_ = false;
    bool shutDownDone_ = false;
    QString title_;
    bool isDocumentEdited_ = false;
    bool canSave_ = false;
};
