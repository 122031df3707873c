#include "app/project/ProjectController.h"

#include "app/services/AppVersion.h"
#include "app/services/FileDialogs.h"
#include "core/AlertPresenter.h"
#include "core/DetachedTask.h"
#include "core/AtomicFileWriter.h"
#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

namespace {

const QString applicationName = QStringLiteral("Tidewhelk");

void showAlert(const QString& title, const QString& text)
{
    presentAlert(Alert { Alert::Style::warning, title, text });
}

QString messageOf(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// The recent documents as stored: absolute paths, newest first. Anything else
// in the list is passed over.
QList<QUrl> storedRecentURLs()
{
    QList<QUrl> urls;
    const std::optional<nlohmann::json> stored = PreferenceStore::shared().value(ProjectController::recentDocumentsKey);
    if (!stored || !stored->is_array())
        return urls;
    for (const nlohmann::json& entry : *stored) {
        if (!entry.is_string())
            continue;
        const QString path = QString::fromStdString(entry.get<std::string>());
        if (!QDir::isAbsolutePath(path))
            continue;
        const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(path));
        if (!urls.contains(url))
            urls.append(url);
        if (urls.size() == ProjectController::maxRecentDocuments)
            break;
    }
    return urls;
}

// The recent documents as they are stored.
nlohmann::json recentDocumentsValue(const QList<QUrl>& urls)
{
    nlohmann::json paths = nlohmann::json::array();
    for (const QUrl& entry : urls)
        paths.push_back(entry.toLocalFile().toStdString());
    return paths;
}

// One thread kept for the process's life, never destroyed nor waited for at
// exit.
QThreadPool& threadOfItsOwn(const QString& name)
{
    auto* threads = new QThreadPool;
    threads->setObjectName(name);
    threads->setMaxThreadCount(1);
    threads->setExpiryTimeout(-1);
    return *threads;
}

// Runs the event loop until the work is done, so the window keeps drawing and
// answering while a file is written.
template <typename T>
T resultOnceDone(QFuture<T> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    return future.result();
}

// A document as read, or why it could not be.
struct DocumentRead {
    std::optional<ProjectFile> document;
    QString failure;
};

// A held command that does its work at once.
QCoro::Task<> runAtOnce(std::function<void()> work)
{
    work();
    co_return;
}

} // namespace

ProjectController::ProjectController(QObject* parent)
    : QObject(parent)
    , recentURLs_(storedRecentURLs())
    , title_(applicationName)
{
    // Stored as read, so that a list grown long elsewhere no longer weighs on
    // every settings save.
    PreferenceStore& store = PreferenceStore::shared();
    const std::optional<nlohmann::json> stored = store.value(recentDocumentsKey);
    nlohmann::json read = recentDocumentsValue(recentURLs_);
    if (stored && *stored != read)
        store.setValue(recentDocumentsKey, std::move(read));
}

QThreadPool& ProjectController::readingThread()
{
    // A read ends by itself.
    static QThreadPool& pool = threadOfItsOwn(QStringLiteral("Document reading"));
    return pool;
}

QThreadPool& ProjectController::writingThread()
{
    // Every write is waited for by the save that started it.
    static QThreadPool& pool = threadOfItsOwn(QStringLiteral("Document writing"));
    return pool;
}

QStringList ProjectController::nameFilters()
{
    return { QStringLiteral("Dodiviriv Udiror (*.%1)").arg(QLatin1String(documentExtension)) };
}

QString ProjectController::displayName() const
{
    if (!currentURL_)
        return QStringLiteral("Untitled");
    return QFileInfo(currentURL_->toLocalFile()).completeBaseName();
}

void ProjectController::installHooks(Hooks hooks)
{
    Q_ASSERT(hooks.make && hooks.apply && hooks.hasUnexportedRenders && hooks.shutDown);
    hooks_ = std::move(hooks);
    updateCanSave();
    if (!savedFingerprint_)
        savedFingerprint_ = fingerprintOfCurrentState();
    if (pendingURL_)
        openFromSystem(*std::exchange(pendingURL_, std::nullopt));
}

void ProjectController::shutDown()
{
    if (!hooks_ || shutDownDone_)
        return;
    shutDownDone_ = true;
    hooks_->shutDown();
}

void ProjectController::leaveAbandoned()
{
    shutDownDone_ = false;
    setLeaveConfirmed(false);
}

void ProjectController::openFromSystem(const QUrl& url)
{
    if (!hooks_) {
        pendingURL_ = url;
        return;
    }
    handedOverURL_ = url;
    resumeHandOvers();
}

void ProjectController::resumeHandOvers()
{
    // A leave the user agreed to takes no documents any more.
    if (leaveConfirmed_)
        handedOverURL_.reset();
    if (!handedOverURL_ || isOpeningHandOvers_ || isApplying_ || isOpening_ || isSaving_ || isAskingToLeave_)
        return;
    isOpeningHandOvers_ = true;
    // After the current event, so the caller (a menu, the start-up code) is done first.
    QTimer::singleShot(0, this, [this] {
        startDetached(openHandOvers(), QStringLiteral("opening a handed-over document"),
            [this](const QString& doing, const QString& reason) {
                if (hooks_ && hooks_->tellFailure)
                    hooks_->tellFailure(doing, reason);
            });
    });
}

QCoro::Task<> ProjectController::openHandOvers()
{
    // Also when an open throws, so that later hand-overs still open.
    struct OpeningReset {
        bool& isOpening;
        ~OpeningReset() { isOpening = false; }
    } reset { isOpeningHandOvers_ };
    // A hand-over that comes while another is being opened (its question or
    // alert is up) only replaces the one waiting, so a burst opens once more.
    while (handedOverURL_ && !isApplying_ && !isOpening_ && !isSaving_ && !isAskingToLeave_ && !leaveConfirmed_) {
        const QUrl url = *std::exchange(handedOverURL_, std::nullopt);
        co_await open(url, true);
    }
}

QCoro::Task<> ProjectController::open(QUrl url, bool askFirst)
{
    // Applying needs the hooks: until they exist the document waits, and is
    // neither opened nor noted as recent.
    if (!hooks_) {
        pendingURL_ = url;
        co_return;
    }
    if (holdWhileBusy(FileCommand::openRecent, [this, url, askFirst] { return open(url, askFirst); }))
        co_return;
    if (askFirst && !confirmLeave())
        co_return;

    // The read counts as an apply: nothing else restores, saves or evolves
    // meanwhile, and the window goes on drawing.
    isOpening_ = true;
    setApplying(true);
    isReading_ = true;
    setOpeningURL(url);
    emit documentReadStarted(url);
    const QString path = url.toLocalFile();
    // A statement of its own: see RenderThreadPool::run.
    // Shared, not copied: awaiting a future copies its result.
    QFuture<std::shared_ptr<DocumentRead>> reading = QtConcurrent::run(&readingThread(), [path] {
        auto read = std::make_shared<DocumentRead>();
        try {
            read->document = ProjectFile::read(path);
        } catch (const std::exception& error) {
            read->failure = messageOf(error);
        }
        return read;
    });
    const std::shared_ptr<DocumentRead> readShared = co_await reading;
    DocumentRead read = std::move(*readShared);
    isReading_ = false;

    const bool applies = co_await runHeldForShownDocument();
    isOpening_ = false;
    if (!applies) {
        setOpeningURL(std::nullopt);
        setApplying(false);
        co_return;
    }
    if (!read.document) {
        setOpeningURL(std::nullopt);
        setApplying(false);
        showAlert(QStringLiteral("Could not open ") + url.fileName(), read.failure);
        co_return;
    }
    QStringList remarks;
    if (read.document->formatVersion >= 2)
        remarks.append(QString::fromLatin1(newerVersionRemark));
    if (co_await applyWhileApplying(std::move(*read.document), url, std::move(remarks)))
        noteRecentDocument(url);
}

QCoro::Task<bool> ProjectController::apply(ProjectFile document, std::optional<QUrl> url, QStringList remarks)
{
    if (!hooks_ || isApplying_ || isOpening_)
        co_return false;
    setApplying(true);
    co_return co_await applyWhileApplying(std::move(document), std::move(url), std::move(remarks));
}

QCoro::Task<bool> ProjectController::applyWhileApplying(ProjectFile document, std::optional<QUrl> url,
    QStringList remarks)
{
    const uint64_t apply = ++applies_;
    QStringList hookRemarks;
    std::function<QCoro::Task<std::optional<QStringList>>(KeepClean)> settle;
    {
        struct ApplyingReset {
            ProjectController* controller;
            ~ApplyingReset()
            {
                controller->setOpeningURL(std::nullopt);
                controller->setApplying(false);
            }
        } reset { this };
        // The hooks may be gone (or replaced) by the time a read ends.
        if (!hooks_)
            co_return false;
        // What was said about the document that goes goes with it.
        dismissAlerts(Alert::About::document);
        // Kept here: the hooks may be replaced while the restore awaits.
        const auto applyHook = hooks_->apply;
        settle = hooks_->settle;
        hookRemarks = co_await applyHook(std::move(document), url);
    }

    setCurrentURL(std::move(url));
    savedFingerprint_ = fingerprintOfCurrentState();
    setDirty(false);
    updateWindowTitle();
    // And so does what the old document's last work said while it was replaced.
    dismissAlerts(Alert::About::document);

    remarks.append(hookRemarks);
    if (settle)
        startDetached(showRemarksOnceSettled(this, apply, std::move(settle), std::move(remarks)),
            QStringLiteral("loading the document's plugins"));
    else
        showRemarks(remarks);
    co_return true;
}

QCoro::Task<> ProjectController::showRemarksOnceSettled(QPointer<ProjectController> self, uint64_t apply,
    std::function<QCoro::Task<std::optional<QStringList>>(KeepClean)> settle, QStringList remarks)
{
    QCoro::Task<std::optional<QStringList>> settling = settle([self](const std::function<void()>& change) {
        if (self)
            self->keepClean(change);
        else
            change();
    });
    const std::optional<QStringList> later = co_await std::move(settling);
    if (!self || !later || self->applies_ != apply)
        co_return;
    remarks.append(*later);
    showRemarks(remarks);
}

void ProjectController::showRemarks(const QStringList& remarks)
{
    if (remarks.isEmpty())
        return;
    Alert remarksAlert { Alert::Style::warning, QStringLiteral("Opened with remarks"),
        remarks.join(QStringLiteral("\n\n")) };
    remarksAlert.about = Alert::About::document;
    presentAlert(remarksAlert);
}

void ProjectController::keepClean(const std::function<void()>& change)
{
    // During an apply the baseline is taken afresh at its end.
    if (!hooks_ || isApplying_) {
        change();
        return;
    }
    const std::optional<QByteArray> before = fingerprintOfCurrentState();
    change();
    if (before == savedFingerprint_)
        savedFingerprint_ = fingerprintOfCurrentState();
}

QCoro::Task<> ProjectController::openWithPanel()
{
    if (holdWhileBusy(FileCommand::open, [this] { return openWithPanel(); }))
        co_return;
    if (!confirmLeave())
        co_return;
    const std::optional<QString> chosen
        = chooseFileToOpen(QStringLiteral("Open an Dodiviriv Udiror"), QString(), nameFilters());
    if (chosen)
        co_await open(QUrl::fromLocalFile(*chosen), false);
}

bool ProjectController::save()
{
    if (holdWhileBusy(FileCommand::save, [this] { return runAtOnce([this] { save(); }); }))
        return false;
    return saveNow();
}

bool ProjectController::saveNow()
{
    if (!currentURL_)
        return saveAsNow();
    return write(*currentURL_);
}

bool ProjectController::saveAs()
{
    if (holdWhileBusy(FileCommand::saveAs, [this] { return runAtOnce([this] { saveAs(); }); }))
        return false;
    return saveAsNow();
}

bool ProjectController::saveAsNow()
{
    if (!canSave_)
        return false;
    const QString proposedName = displayName() + QLatin1Char('.') + QLatin1String(documentExtension);
    const QString folder = currentURL_ ? QFileInfo(currentURL_->toLocalFile()).absolutePath() : QString();
    const std::optional<QString> chosen
        = chooseFileToSave(QStringLiteral("Save this Dodiviriv Udiror"), folder, proposedName, nameFilters());
    if (!chosen)
        return false;
    return write(QUrl::fromLocalFile(*chosen));
}

bool ProjectController::write(const QUrl& url)
{
    // During an apply the made document would be half restored.
    if (!canSave_)
        return false;
    setSaving(true);
    struct SavingReset {
        ProjectController* controller;
        ~SavingReset() { controller->setSaving(false); }
    } reset { this };

    // Made first: a folder that cannot be written says so before anything is encoded.
    auto file = std::make_shared<AtomicFileWriter>(url.toLocalFile());
    if (!file->open()) {
        showAlert(QStringLiteral("Could not save ") + url.fileName(),
            QStringLiteral("The file couldn't be saved: %1.").arg(file->errorString()));
        return false;
    }
    const std::optional<QUrl> documentURL = url;
    std::function<ProjectFile()> makeDocument;
    std::optional<QByteArray> baseline;
    try {
        if (hooks_->makeForWriting)
            makeDocument = hooks_->makeForWriting(documentURL);
        if (!makeDocument) {
            auto document = std::make_shared<ProjectFile>(hooks_->make(true, documentURL));
            makeDocument = [document] { return std::move(*document); };
        }
        // The state written now, as the dirty check will see it with the file in place.
        baseline = fingerprintOf(documentURL);
    } catch (const std::exception& error) {
        showAlert(QStringLiteral("Could not save ") + url.fileName(), messageOf(error));
        return false;
    }
    const std::string appVersion = appShortVersion().toStdString();
    const std::string savedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    QFuture<std::optional<QString>> writing = QtConcurrent::run(&writingThread(),
        [makeDocument = std::move(makeDocument), file, appVersion, savedAt]() -> std::optional<QString> {
            try {
                ProjectFile document = makeDocument();
                document.formatVersion = ProjectFile::currentFormatVersion;
                document.appVersion = appVersion;
                document.savedAt = savedAt;
                ProjectFile::write(std::move(document), *file);
                return std::nullopt;
            } catch (const std::exception& error) {
                file->cancel();
                return messageOf(error);
            }
        });
    if (const std::optional<QString> failure = resultOnceDone(writing)) {
        // What was chosen during a failed save is dropped: the user hears why first.
        dropHeld();
        showAlert(QStringLiteral("Could not save ") + url.fileName(), *failure);
        return false;
    }

    setCurrentURL(url);
    savedFingerprint_ = baseline;
    setDirty(false);
    noteRecentDocument(url);
    updateWindowTitle();
    runHeldCommandsSoon();
    return true;
}

bool ProjectController::holdWhileBusy(FileCommand kind, HeldCommand command)
{
    if (!isBusy())
        return false;
    hold(kind, std::move(command));
    return true;
}

void ProjectController::hold(FileCommand kind, HeldCommand command)
{
    std::erase_if(held_, [kind](const auto& held) { return held.first == kind; });
    held_.emplace_back(kind, std::move(command));
    updateLeaveWaiting();
}

std::vector<ProjectController::HeldCommand> ProjectController::takeHeld(FileCommand kind)
{
    std::vector<HeldCommand> taken;
    std::erase_if(held_, [kind, &taken](auto& held) {
        if (held.first != kind)
            return false;
        taken.push_back(std::move(held.second));
        return true;
    });
    updateLeaveWaiting();
    return taken;
}

void ProjectController::dropHeld()
{
    held_.clear();
    updateLeaveWaiting();
}

void ProjectController::updateLeaveWaiting()
{
    const bool waiting
        = std::any_of(held_.begin(), held_.end(), [](const auto& held) { return held.first == FileCommand::leave; });
    if (setIfChanged(isLeaveWaiting_, waiting))
        emit isLeaveWaitingChanged(isLeaveWaiting_);
}

void ProjectController::runHeldCommandsSoon()
{
    if (held_.empty() || isRunningHeld_)
        return;
    isRunningHeld_ = true;
    // After the current event: the save may have been asked for by a question
    // whose caller goes on first (a leave, an open).
    QTimer::singleShot(0, this, [this] { startDetached(runHeldCommands(), QStringLiteral("a command that waited")); });
}

QCoro::Task<> ProjectController::runHeldCommands()
{
    // One at a time: an open waits for its restore before the next command.
    // Should another save or open start meanwhile, its end runs the rest.
    while (!held_.empty() && !isBusy() && !leaveConfirmed_) {
        HeldCommand next = std::move(held_.front().second);
        held_.erase(held_.begin());
        updateLeaveWaiting();
        try {
            co_await next();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n",
                detachedFailureLine(QStringLiteral("a command that waited"), messageOf(error)).toLocal8Bit().constData());
        }
    }
    if (leaveConfirmed_)
        dropHeld();
    isRunningHeld_ = false;
}

QCoro::Task<bool> ProjectController::runHeldForShownDocument()
{
    // Save and Save As in the order they were last chosen.
    std::vector<FileCommand> saves;
    for (const auto& [kind, command] : held_) {
        if (kind == FileCommand::save || kind == FileCommand::saveAs)
            saves.push_back(kind);
    }
    std::vector<HeldCommand> leaving = takeHeld(FileCommand::leave);
    takeHeld(FileCommand::save);
    takeHeld(FileCommand::saveAs);
    if (leaving.empty() && saves.empty())
        co_return true;

    // The state the window shows is whole again: it may be asked about and saved.
    setApplying(false);
    for (const HeldCommand& leave : leaving) {
        co_await leave();
        if (leaveConfirmed_) {
            dropHeld();
            co_return false;
        }
    }
    for (const FileCommand kind : saves) {
        // Not saved (a failure, a panel cancelled): the document it was meant
        // for stays, as after a leave question answered Save.
        if (!(kind == FileCommand::save ? saveNow() : saveAsNow()))
            co_return false;
    }
    setApplying(true);
    co_return true;
}

void ProjectController::refreshDirtyState()
{
    if (isApplying_ || !hooks_ || isDigesting_)
        return;
    if (hooks_->digestLargeParts) {
        isDigesting_ = hooks_->digestLargeParts([self = QPointer<ProjectController>(this)] {
            if (!self)
                return;
            self->isDigesting_ = false;
            self->refreshDirtyState();
        });
        if (isDigesting_)
            return;
    }
    updateDirtyState();
}

void ProjectController::updateDirtyState()
{
    if (isApplying_ || !hooks_)
        return;
    const std::optional<QByteArray> fingerprint = fingerprintOfCurrentState();
    if (!savedFingerprint_)
        savedFingerprint_ = fingerprint;
    setDirty(fingerprint != savedFingerprint_);
    updateWindowTitle();
}

bool ProjectController::confirmDiscardUnexportedRenders()
{
    if (!hooks_ || !hooks_->hasUnexportedRenders())
        return true;
    const Alert question { Alert::Style::warning, QStringLiteral("There are renders that have not been exported yet."),
        QStringLiteral("If you continue, these renders will be lost. Are you sure you want to continue?"),
        { QStringLiteral("Continue"), QStringLiteral("Cancel") } };
    return runAlert(question) == 0;
}

bool ProjectController::confirmLeave()
{
    // The save under way finishes first.
    if (isSaving_)
        return false;
    // Hand-overs that come while the questions are up wait for the answers.
    // Resumed after the current event: a close that asked sets leaveConfirmed
    // first, and a leave agreed to drops them.
    const bool wasAsking = std::exchange(isAskingToLeave_, true);
    struct AskingReset {
        ProjectController* controller;
        bool wasAsking;
        ~AskingReset()
        {
            controller->isAskingToLeave_ = wasAsking;
            if (!wasAsking)
                QTimer::singleShot(0, controller, [controller = controller] { controller->resumeHandOvers(); });
        }
    } asking { this, wasAsking };
    if (!confirmDiscardUnexportedRenders())
        return false;
    updateDirtyState();
    if (!isDirty_)
        return true;
    const Alert question { Alert::Style::warning,
        QStringLiteral("Do you want to save the changes to \"%1\"?").arg(displayName()),
        QStringLiteral("Your changes will be lost if you don't save them."),
        { QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel") } };
    switch (runAlert(question)) {
    case 0:
        // Part of the question: it never waits, even at the end of a read.
        return saveNow();
    case 1:
        return true;
    default:
        return false;
    }
}

bool ProjectController::closeButtonClicked(QWidget* mainWindow)
{
    if (!leaveConfirmed_) {
        // At the end of a read, neither reading nor applying, a held leave
        // goes ahead here (runHeldForShownDocument).
        if (isSaving_ || isReading_ || isApplying_) {
            hold(FileCommand::leave, [window = QPointer<QWidget>(mainWindow)] {
                return runAtOnce([window] {
                    if (window)
                        window->close();
                });
            });
            return false;
        }
        if (!confirmLeave())
            return false;
        setLeaveConfirmed(true);
    }
    // Closing one window may close or delete another, so each is checked as it comes.
    QList<QPointer<QWidget>> others;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != mainWindow)
            others.append(window);
    }
    for (const QPointer<QWidget>& window : others) {
        if (window && window->isVisible() && !window->close() && window)
            window->hide();
    }
    return true;
}

void ProjectController::noteRecentDocument(const QUrl& url)
{
    QList<QUrl> urls = recentURLs_;
    const QUrl noted = QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
    urls.removeAll(noted);
    urls.prepend(noted);
    if (urls.size() > maxRecentDocuments)
        urls.resize(maxRecentDocuments);
    PreferenceStore::shared().setValue(recentDocumentsKey, recentDocumentsValue(urls));
    setRecentURLs(std::move(urls));
}

void ProjectController::clearRecentDocuments()
{
    PreferenceStore::shared().remove(recentDocumentsKey);
    setRecentURLs({});
}

std::optional<QByteArray> ProjectController::makeFingerprint(const ProjectFile& document) const
{
    return makeFingerprint(document, currentURL_.has_value());
}

std::optional<QByteArray> ProjectController::makeFingerprint(const ProjectFile& document, bool hasFile)
{
    ProjectFile copy = document;
    if (!hasFile) {
        copy.evolve.options.input = EvolveOptions::Input::original;
        copy.evolve.options.inheritDNA = true;
    }
    try {
        return copy.encoded();
    } catch (const ProjectFileError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> ProjectController::fingerprintOfCurrentState() const
{
    return fingerprintOf(currentURL_);
}

std::optional<QByteArray> ProjectController::fingerprintOf(const std::optional<QUrl>& documentURL) const
{
    if (hooks_->fingerprint)
        return hooks_->fingerprint(documentURL);
    return makeFingerprint(hooks_->make(false, documentURL), documentURL.has_value());
}

void ProjectController::updateWindowTitle()
{
    const QString title = !currentURL_ && !isDirty_ ? applicationName
                                                    : displayName() + QStringLiteral(" \u2014 ") + applicationName;
    if (setIfChanged(title_, title))
        emit titleChanged(title_);
    if (setIfChanged(isDocumentEdited_, isDirty_))
        emit isDocumentEditedChanged(isDocumentEdited_);
}

void ProjectController::setCurrentURL(std::optional<QUrl> url)
{
    if (setIfChanged(currentURL_, std::move(url)))
        emit currentURLChanged();
}

void ProjectController::setDirty(bool dirty)
{
    if (setIfChanged(isDirty_, dirty))
        emit isDirtyChanged(isDirty_);
}

void ProjectController::setApplying(bool applying)
{
    if (setIfChanged(isApplying_, applying))
        emit isApplyingChanged(isApplying_);
    updateCanSave();
    if (!applying) {
        resumeHandOvers();
        runHeldCommandsSoon();
    }
}

void ProjectController::setOpeningURL(std::optional<QUrl> url)
{
    if (setIfChanged(openingURL_, std::move(url)))
        emit openingURLChanged();
}

void ProjectController::setRecentURLs(QList<QUrl> urls)
{
    if (setIfChanged(recentURLs_, std::move(urls)))
        emit recentURLsChanged();
}

void ProjectController::setLeaveConfirmed(bool confirmed)
{
    if (confirmed)
        handedOverURL_.reset();
    if (setIfChanged(leaveConfirmed_, confirmed))
        emit leaveConfirmedChanged(leaveConfirmed_);
}

void ProjectController::setSaving(bool saving)
{
    isSaving_ = saving;
    updateCanSave();
    if (!saving)
        resumeHandOvers();
}

void ProjectController::updateCanSave()
{
    if (setIfChanged(canSave_, hooks_.has_value() && !isApplying_ && !isSaving_))
        emit canSaveChanged(canSave_);
}
