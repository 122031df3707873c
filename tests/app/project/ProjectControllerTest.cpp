/*
 * Runs a ProjectController through opening, saving, leaving, hand-overs and the recent list,
 * against files in a temporary folder and with the user's answers given in advance. The hooks from
 * hooksOver join the controller to a TinyState: documentOf turns that state into a document for
 * saves and fingerprints, and after a file is read on another thread, restore copies the document
 * back and counts the call. Many tests are about order: they hold a read, a write or a restore at
 * a gate, choose commands meanwhile, open the gate, and then run the event loop until the waiting
 * commands are done. Objects that answer alerts and file panels must exist before the command that
 * asks, and a held gate must be opened before the held work is waited for.
 */
#include "app/project/ProjectController.h"
#include "app/services/AppVersion.h"
#include "app/services/FailureNotices.h"
#include "app/services/MessageBoxAlertPresenter.h"
#include "core/DetachedTask.h"
#include "core/PreferenceStore.h"
#include "core/RenderThreadPool.h"
#include "support/FileSizeLimit.h"
#include "support/HeldDocumentReading.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RenderThreadLimit.h"
#include "support/ScriptedFileDialogs.h"
#include "support/UnprivilegedFileAccess.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMessageBox>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QThreadPool>
#include <QWidget>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The working state the hooks make documents of: a counter (kept in the
// creatures' start combination) and the evolve record.
struct TinyState {
    // Changing this is how a test edits the document. Dirtiness comes from comparing encoded
    // documents, so another value than the saved one counts as a change, and setting the old value
    // back undoes it.
    int64_t counter = 0;
    // Copied whole into and out of documents. It carries the evolve mode, which counts as a change
    // only once there is a file, and the deviation that settleLater changes.
    EvolveData evolve;
    QStringList remarks; // what a restore answers
    // What the third hook answers; true makes confirmLeave ask about the renders before it asks
    // about changes.
    bool unexported = false;
    std::optional<QFuture<void>> gate; // a restore waits for it
    // Looked at after the gate and before a field is copied, so a failing restore leaves the
    // counter and the evolve record as they were.
    bool restoreFails = false;

    // Counted on entry, while `restores` counts those that copied the document in. One more here
    // than there means a restore that is held at the gate or has thrown.
    int restoresStarted = 0;
    int restores = 0;
    // Empty before the first restore and also after a restore without a location; `restores` tells
    // the two apart.
    std::optional<QUrl> restoredURL;
    // Calls of the shut-down hook, not of the controller's shutDown(), which may run the hook less
    // often than it is called.
    int shutDowns = 0;
};

// Sets two fields and leaves the others at ProjectFile's defaults. Two calls on an unchanged state
// must encode to the same bytes, because the tests compare the encodings. The result is a copy, so
// later edits of the state do not reach it.
ProjectFile documentOf(const TinyState& state)
{
    ProjectFile document;
    document.creatures.startCombination = state.counter;
    document.evolve = state.evolve;
    return document;
}

// The document and the URL are taken by value so that they live in the coroutine's frame across
// the wait; references could dangle once the caller returned. The state is a plain pointer and has
// to outlive the task.
QCoro::Task<QStringList> restore(TinyState* state, ProjectFile document, std::optional<QUrl> url)
{
    // Before the first suspension, so that a test can wait until the restore has reached its gate.
    ++state->restoresStarted;
    if (state->gate) {
        // Copied out of the state before waiting: OneApplyAtATime resets state.gate while this
        // coroutine is suspended, and the awaited future must survive that.
        const QFuture<void> gate = *state->gate;
        co_await gate;
    }
    if (state->restoreFails)
        throw std::runtime_error("The restore failed.");
    // A document without a start combination restores as -1, which differs from a counter of 0.
    state->counter = document.creatures.startCombination.value_or(-1);
    state->evolve = document.evolve;
    // Nothing suspends between the copying and the end, so a test polling this count from the
    // event loop finds the new counter, evolve record and location together.
    ++state->restores;
    state->restoredURL = std::move(url);
    // A copy: QCoro's co_return moves from any lvalue it is given.
    co_return QStringList(state->remarks);
}

// Fills the first four hooks by position: make a document, restore one, tell of unexported
// renders, shut down. Tests that need makeForWriting, settle or tellFailure set them on the
// result. The lambdas refer to the state, so it has to live as long as the controller may call
// them.
ProjectController::Hooks hooksOver(TinyState& state)
{
    // The flag and the URL are ignored: the same document comes out whatever it is made for, which
    // keeps fingerprints and saved files comparable.
    return { [&state](bool, const std::optional<QUrl>&) { return documentOf(state); },
        [&state](ProjectFile document, std::optional<QUrl> url) {
            // Passes the state's address and moves the rest on, since the coroutine goes on after
            // this lambda has returned.
            return restore(&state, std::move(document), std::move(url));
        },
        [&state] { return state.unexported; }, [&state] { ++state.shutDowns; } };
}

// Reduces alerts to their messages in the order shown, for tests that care about which questions
// came and how many, not about their buttons or explanations.
QStringList messagesOf(const std::vector<Alert>& alerts)
{
    QStringList messages;
    for (const Alert& alert : alerts)
        messages.append(alert.message);
    return messages;
}

// Compared word for word with the alert, so a new wording in the controller has to be made here
// too.
const QString unexportedQuestion = QStringLiteral("There are renders that have not been exported yet.");

// The name is the document's as the title shows it; the tests here ask it for documents without a
// file, which are called "Untitled".
QString changesQuestion(const QString& name)
{
    return QStringLiteral("Do you want to save the changes to \"%1\"?").arg(name);
}

// A document of some 16 MB: a slot whose plug-in is not installed keeps a
// large saved state. Its counter tells it apart once restored.
ProjectFile largeDocument(int64_t counter)
{
    // Built the same way on each call: the loop below uses no randomness, so a given counter gives
    // a given document.
    ProjectFile document;
    document.creatures.startCombination = counter;
    PluginSlotData slot;
    PluginIdentity identity;
    identity.format = "vst3";
    identity.kind = "effect";
    identity.name = "Large";
    slot.identity = identity;
    // 12 * 1024 * 1024 is 12,582,912 bytes. Base64 makes 4 characters of 3 bytes, so the text is
    // 16,777,216 characters long, the 16 MB promised above.
    QByteArray state(12 * 1024 * 1024, Qt::Uninitialized);
    // Has to write the whole array, which was created uninitialised. The low byte of (index *
    // 7919) >> 3 is kept: index 0 gives 0, index 1 gives 989 and so the byte 221. This varies the
    // content without a random source.
    for (qsizetype index = 0; index < state.size(); ++index)
        state[index] = static_cast<char>((index * 7919) >> 3);
    slot.stateBase64 = state.toBase64().toStdString();
    document.effectChain.plugins.push_back(std::move(slot));
    return document;
}

// While it lives, the files the controller opens are checked as a user's are,
// here and on the thread that reads documents.
class UnprivilegedReading {
public:
    // here_ is already built when this body runs. reading_ is then built on the reading thread
    // itself, so that it is made on the thread whose file access it is about.
    UnprivilegedReading() { onReadingThread([this] { reading_.emplace(); }); }
    // Mirrors the constructor: reading_ goes on the reading thread first, and here_ follows as a
    // member on the calling thread.
    ~UnprivilegedReading() { onReadingThread([this] { reading_.reset(); }); }
    // Not copyable, since one object stands for one period of lowered rights on the two threads,
    // ended once by its destructor.
    UnprivilegedReading(const UnprivilegedReading&) = delete;
    UnprivilegedReading& operator=(const UnprivilegedReading&) = delete;

private:
    // Waited for without QFuture, whose wait may run the work on this thread.
    static void onReadingThread(const std::function<void()>& work)
    {
        // The lambda below refers to this promise and to `work`, both of which live in the
        // caller's frames; the wait at the end keeps them alive until the thread is done with
        // them. The work has to return normally, because the promise is fulfilled after it.
        std::promise<void> done;
        ProjectController::readingThread().start([&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

    // For the calling thread. A plain member, because it is made and destroyed there together with
    // this object.
    UnprivilegedFileAccess here_;
    // Optional so that it can be made and destroyed by work sent to the other thread, at a chosen
    // moment, rather than with the object.
    std::optional<UnprivilegedFileAccess> reading_;
};

// Gives each test its own settings store, folder, state and controller without hooks; a test
// installs them itself, because some check what happens before. The members' order matters: they
// are destroyed in reverse, so the controller goes while the state its hooks refer to still
// exists.
class ProjectControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test's body from running, so no test writes to a path
        // that does not exist.
        ASSERT_TRUE(folder.isValid());
        // Reachable by any user, for the tests that drop root's rights.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    // Does not need the file to exist; a test opens "Absent.evosys" this way to see the failure.
    QUrl urlOf(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    // Replaces an existing file of that name, which lets a loop of cases reset its files. The file
    // is closed on return, so its content is complete before a caller opens it. EXPECT is used
    // because ASSERT needs a function that returns void.
    QUrl writeDocument(const QString& name, const ProjectFile& document) const
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document.encoded());
        return urlOf(name);
    }

    // Goes through documentOf, so the file holds what the hooks would make of a state with this
    // counter.
    QUrl writeDocument(const QString& name, int64_t counter) const
    {
        TinyState other;
        other.counter = counter;
        return writeDocument(name, documentOf(other));
    }

    // Before the controller, which reads the stored recent documents as it is constructed; built
    // later, it would be too late for that first read.
    ScopedPreferenceStore preferences;
    // Removed with its content when the fixture goes, so a test need not delete what it wrote.
    QTemporaryDir folder;
    // Declared before the controller so that it outlives it.
    TinyState state;
    ProjectController controller;
};

TEST_F(ProjectControllerTest, FreshStartShowsTheNameAloneUntilAChange)
{
    // Without hooks there is no state to make a document of, hence nothing to save.
    EXPECT_EQ(controller.title(), QStringLiteral("Tidewhelk"));
    EXPECT_FALSE(controller.canSave());
    // Spies count from their construction, so this one has to exist before the hooks are
    // installed.
    QSignalSpy canSave(&controller, &ProjectController::canSaveChanged);
    controller.installHooks(hooksOver(state));
    EXPECT_EQ(canSave.count(), 1);
    EXPECT_TRUE(controller.canSave());
    // Installing the hooks takes the first fingerprint from the state as it is then; later checks
    // for changes compare with it.
    EXPECT_EQ(controller.savedFingerprint(), documentOf(state).encoded());

    QSignalSpy dirty(&controller, &ProjectController::isDirtyChanged);
    QSignalSpy title(&controller, &ProjectController::titleChanged);
    QSignalSpy edited(&controller, &ProjectController::isDocumentEditedChanged);
    controller.refreshDirtyState();
    EXPECT_FALSE(controller.isDirty());
    EXPECT_EQ(controller.title(), QStringLiteral("Tidewhelk"));
    // The counts are not negative, so a sum of 0 says that none of the three signals was sent.
    EXPECT_EQ(dirty.count() + title.count() + edited.count(), 0);

    // One edit followed by two refreshes: the second finds nothing new and must stay silent, which
    // is why the counts below are 1 and not 2.
    state.counter = 1;
    controller.refreshDirtyState();
    controller.refreshDirtyState();
    EXPECT_TRUE(controller.isDirty());
    EXPECT_EQ(controller.title(), QStringLiteral("Untitled \u2014 Tidewhelk"));
    EXPECT_TRUE(controller.isDocumentEdited());
    EXPECT_EQ(dirty.count(), 1);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(edited.count(), 1);

    // Answers are button positions: for this question 0 is Save, 1 is Don't Save and 2 is Cancel.
    // Cancel makes confirmLeave return false.
    RecordingAlertPresenter alerts({ 2 });
    EXPECT_FALSE(controller.confirmLeave());
    ASSERT_EQ(alerts.alerts.size(), 1u);
    // Compares the whole alert, buttons in order included, because the numeric answers used
    // throughout these tests depend on that order.
    EXPECT_EQ(alerts.alerts[0],
        (Alert { Alert::Style::warning, changesQuestion(QStringLiteral("Untitled")),
            QStringLiteral("Your changes will be lost if you don't save them."),
            { QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel") } }));
}

// Choosing the evolve input or DNA inheritance in a fresh window is no change;
// in a document with a file it is.
TEST_F(ProjectControllerTest, EvolveInputCountsOnlyForADocumentWithAFile)
{
    // Four combinations. Only the presence of a file decides the outcome; the two modes must
    // behave alike.
    for (const bool hasFile : { false, true }) {
        for (const EvolveOptions::Mode mode : { EvolveOptions::Mode::renderBased, EvolveOptions::Mode::renderAndDNA }) {
            SCOPED_TRACE(testing::Message() << "file " << hasFile << ", mode " << label(mode).toStdString());
            // New store, state and controller for each round, because the location and the recent
            // documents of a saved round would carry over to the next.
            ScopedPreferenceStore scopedPreferences;
            TinyState fresh;
            ProjectController project;
            project.installHooks(hooksOver(fresh));
            if (hasFile) {
                // The first save of an untitled document asks for a place, and that gives the
                // document its file. The second mode's round saves over the file the first one
                // left.
                ScriptedFileDialogs dialogs({ folder.filePath(QStringLiteral("Take.evosys")) });
                ASSERT_TRUE(project.save());
            }
            // Changed after the save, so the saved fingerprint holds the old mode and the refresh
            // has a real difference to judge.
            fresh.evolve.options.setMode(mode);
            project.refreshDirtyState();
            EXPECT_EQ(project.isDirty(), hasFile);
        }
    }
}

TEST_F(ProjectControllerTest, FingerprintsAreTheEncodedDocument)
{
    controller.installHooks(hooksOver(state));
    // A mode other than dnaBased, so that the normalising done for a document without a file has
    // something to change.
    state.evolve.options.setMode(EvolveOptions::Mode::renderBased);
    ProjectFile normalised = documentOf(state);
    // Without a file the controller encodes the document as if this mode were chosen, so a
    // different mode leaves the fingerprint as it was. That is how the choice stays no change in a
    // fresh window.
    normalised.evolve.options.setMode(EvolveOptions::Mode::dnaBased);
    EXPECT_EQ(controller.makeFingerprint(documentOf(state)), normalised.encoded());
    // Shows that the mode does alter the encoding; without this the equality above could hold with
    // no normalising at all.
    EXPECT_NE(controller.makeFingerprint(documentOf(state)), documentOf(state).encoded());

    ScriptedFileDialogs dialogs({ folder.filePath(QStringLiteral("Take.evosys")) });
    ASSERT_TRUE(controller.save());
    // With a file the mode is kept: the saved fingerprint and a new one both equal the plain
    // encoding, so a later change of mode would show.
    EXPECT_EQ(controller.savedFingerprint(), documentOf(state).encoded());
    EXPECT_EQ(controller.makeFingerprint(documentOf(state)), documentOf(state).encoded());
}

TEST_F(ProjectControllerTest, OpeningInstallsTheDocument)
{
    // The hooks come first: a document opened before them would wait as pending and not be
    // restored.
    controller.installHooks(hooksOver(state));
    const QUrl take = writeDocument(QStringLiteral("Take 1.evosys"), 7);
    RecordingAlertPresenter alerts;
    // Made before the open so that the one change of the list is counted.
    QSignalSpy recents(&controller, &ProjectController::recentURLsChanged);
    // The read happens on another thread, so the task is waited for before the results are looked
    // at.
    waitForTask(controller.open(take, true));

    EXPECT_EQ(state.counter, 7);
    // The restore hook is given the location as well as the content.
    EXPECT_EQ(state.restoredURL, take);
    EXPECT_EQ(controller.currentURL(), take);
    EXPECT_EQ(controller.recentURLs(), QList<QUrl> { take });
    EXPECT_EQ(recents.count(), 1);
    EXPECT_FALSE(controller.isDirty());
    EXPECT_EQ(controller.title(), QStringLiteral("Take 1 \u2014 Tidewhelk"));
    EXPECT_TRUE(alerts.alerts.empty()); // nothing to ask on a fresh start, no remarks
}

TEST_F(ProjectControllerTest, RemarksShowInOneAlertNewerVersionFirst)
{
    controller.installHooks(hooksOver(state));
    ProjectFile newer;
    // One above the format version 1 that a save writes, which makes the controller add its own
    // remark.
    newer.formatVersion = 2;
    const QUrl url = writeDocument(QStringLiteral("Newer.evosys"), newer);
    // One remark from the restore beside the controller's, so that both their joining and their
    // order can be seen.
    state.remarks = { QStringLiteral("The plug-in \u201CShimmer\u201D could not be found.") };
    RecordingAlertPresenter alerts;
    waitForTask(controller.open(url, false));

    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Opened with remarks"));
    // The controller's remark first, then the restore's, with an empty line between them, all in a
    // single alert.
    EXPECT_EQ(alerts.alerts[0].informativeText,
        QString::fromLatin1(ProjectController::newerVersionRemark) + QStringLiteral("\n\n") + state.remarks[0]);
}

TEST_F(ProjectControllerTest, ADocumentThatCannotBeReadChangesNothing)
{
    controller.installHooks(hooksOver(state));
    const QUrl take = writeDocument(QStringLiteral("Take.evosys"), 5);
    // A good document goes first, so that "unchanged" can be told from "empty": after each failure
    // below the location, title, counter 5 and single restore must still be Take's.
    waitForTask(controller.open(take, false));
    const QString title = controller.title();

    // An ASSERT that fails in here leaves only the lambda, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    const auto writeText = [&](const QString& name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    ASSERT_NO_FATAL_FAILURE(writeText(QStringLiteral("Notes.evosys"), "These are not the notes you are looking for."));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Folder.evosys")));
    // A plain blocking open of a pipe waits until someone writes to it. The controller has to
    // refuse what is not a regular file without getting stuck there.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("Pipe.evosys"))).constData(), 0644), 0);
    writeDocument(QStringLiteral("Locked.evosys"), 9);
    // No permission for anyone. Root would still be able to read it, hence the lowered rights
    // around the open below.
    ASSERT_TRUE(QFile::setPermissions(folder.filePath(QStringLiteral("Locked.evosys")), {}));
    {
        // In a block of its own so that the file is closed before it is opened for reading.
        QFile huge(folder.filePath(QStringLiteral("Huge.evosys")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(300) * 1000 * 1000)); // sparse: nothing is written
    }

    // Text that is no document, a folder, a pipe, a file without read permission, one of
    // 300,000,000 bytes, and a name with no file behind it.
    for (const QString& name : { QStringLiteral("Notes.evosys"), QStringLiteral("Folder.evosys"),
             QStringLiteral("Pipe.evosys"), QStringLiteral("Locked.evosys"), QStringLiteral("Huge.evosys"),
             QStringLiteral("Absent.evosys") }) {
        SCOPED_TRACE(name.toStdString());
        // A new recorder for each name, so that the check for exactly one alert is about this file
        // alone.
        RecordingAlertPresenter alerts;
        {
            // Covers the open and nothing else; the rights are back before the checks run and
            // before the next file is tried.
            const UnprivilegedReading asUser;
            waitForTask(controller.open(urlOf(name), true));
        }
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Could not open ") + name);
        EXPECT_FALSE(alerts.alerts[0].informativeText.isEmpty());
        EXPECT_EQ(controller.currentURL(), take);
        // Take stands alone: a document that could not be opened is not noted as recent.
        EXPECT_EQ(controller.recentURLs(), QList<QUrl> { take });
        EXPECT_EQ(controller.title(), title);
        EXPECT_FALSE(controller.isDirty());
        // Still Take's restore. The failure comes before the restore hook is called, so the state
        // is not touched.
        EXPECT_EQ(state.restores, 1);
        EXPECT_EQ(state.counter, 5);
    }
}

TEST_F(ProjectControllerTest, SavePanelsProposeTheNameAndFolder)
{
    controller.installHooks(hooksOver(state));
    state.counter = 3;
    {
        // nullopt is a panel the user cancels. The save then returns false and the document stays
        // untitled and changed.
        ScriptedFileDialogs dialogs({ std::nullopt });
        EXPECT_FALSE(controller.save());
        ASSERT_EQ(dialogs.requests.size(), 1u);
        // For an untitled document no folder is proposed and the name is "Untitled.evosys".
        EXPECT_EQ(dialogs.requests[0],
            (FileDialogRequest { FileDialogRequest::Kind::save, QStringLiteral("Save this Dodiviriv Udiror"), QString(),
                QStringLiteral("Untitled.evosys"), ProjectController::nameFilters() }));
        controller.refreshDirtyState();
        EXPECT_FALSE(controller.currentURL());
        EXPECT_TRUE(controller.isDirty());
    }

    const QString path = folder.filePath(QStringLiteral("Take.evosys"));
    {
        // With no location yet, save() asks for a place as Save As does, and the chosen path
        // becomes the document's location.
        ScriptedFileDialogs dialogs({ path });
        EXPECT_TRUE(controller.save());
    }
    EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(controller.recentURLs(), QList<QUrl> { QUrl::fromLocalFile(path) });
    EXPECT_FALSE(controller.isDirty());
    EXPECT_EQ(controller.title(), QStringLiteral("Take \u2014 Tidewhelk"));

    // Read back from the disk, so the checks are about what was written and not about what the
    // controller holds in memory.
    const ProjectFile written = ProjectFile::read(path);
    EXPECT_EQ(written.formatVersion, 1);
    EXPECT_EQ(written.appVersion, appShortVersion().toStdString());
    // savedAt is text in ISO format, and one that does not parse gives an invalid date. The
    // difference runs from savedAt to now, so a stamp more than a minute old fails.
    const QDateTime savedAt = QDateTime::fromString(QString::fromStdString(written.savedAt), Qt::ISODate);
    EXPECT_TRUE(savedAt.isValid());
    EXPECT_LE(savedAt.secsTo(QDateTime::currentDateTimeUtc()), 60);
    EXPECT_EQ(written.creatures.startCombination, 3);

    // Save writes in place; Save As starts beside the current file.
    state.counter = 4;
    // One cancelled panel for two commands. save() must not use it up, since the document has a
    // location; the single request recorded below comes from saveAs().
    ScriptedFileDialogs dialogs({ std::nullopt });
    EXPECT_TRUE(controller.save());
    EXPECT_EQ(ProjectFile::read(path).creatures.startCombination, 4);
    EXPECT_FALSE(controller.saveAs());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].proposedName, QStringLiteral("Take.evosys"));
    // Save As starts with the current file's own name and folder.
    EXPECT_EQ(dialogs.requests[0].folder, folder.path());
}

TEST_F(ProjectControllerTest, SavingIntoAReadOnlyFolderKeepsTheOldFile)
{
    controller.installHooks(hooksOver(state));
    const QString locked = folder.filePath(QStringLiteral("Locked"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Locked")));
    const QString path = locked + QStringLiteral("/Take.evosys");
    {
        ScriptedFileDialogs dialogs({ path });
        // Saved while the folder can still be written, so that there is an old file to keep.
        ASSERT_TRUE(controller.save());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Takes the write permission from the folder, not from the file: no new file can be created in
    // it and none renamed into place. Reading and entering stay allowed, so the old file can be
    // compared.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther));

    state.counter = 12;
    RecordingAlertPresenter alerts;
    {
        // Root is not held back by the folder's permissions, so the save runs with lowered rights.
        // The block gives them back before the checks.
        UnprivilegedFileAccess asUser;
        EXPECT_FALSE(controller.save());
    }
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Could not save Take.evosys"));
    EXPECT_FALSE(alerts.alerts[0].informativeText.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Byte for byte the earlier file, so it was neither cut nor partly written.
    EXPECT_EQ(file.readAll(), before);
    // A failed save keeps the location, so the next one tries the same file.
    EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(path));
    controller.refreshDirtyState();
    EXPECT_TRUE(controller.isDirty());
    // Hidden files are listed too, because a temporary file left behind would be likely to have
    // such a name.
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Take.evosys") });
}

// A document opened through a symbolic link (link.evosys, leading to
// ../real/target.evosys) is saved into the file the link leads to; the link
// stays a link and the title stays the link's name.
TEST_F(ProjectControllerTest, SavingALinkedDocumentWritesTheFileItLeadsTo)
{
    controller.installHooks(hooksOver(state));
    // Link and target are in different folders, so writing beside the link instead of beside the
    // target would show.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("real")) && QDir(folder.path()).mkdir(QStringLiteral("links")));
    writeDocument(QStringLiteral("real/target.evosys"), 5);
    const QString link = folder.filePath(QStringLiteral("links/link.evosys"));
    // The target is relative and is resolved from the link's own folder, links/, hence the leading
    // "..".
    ASSERT_TRUE(QFile::link(QStringLiteral("../real/target.evosys"), link));
    waitForTask(controller.open(QUrl::fromLocalFile(link), false));
    ASSERT_EQ(state.counter, 5);

    state.counter = 6;
    controller.refreshDirtyState();
    ASSERT_TRUE(controller.save());
    // A save that renamed its new file onto the link's path would have replaced the link by a
    // regular file; following the link first avoids that.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ProjectFile::read(folder.filePath(QStringLiteral("real/target.evosys"))).creatures.startCombination, 6);
    // The new content went in without a second file staying beside the target.
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("target.evosys") });
    EXPECT_FALSE(controller.isDirty());
    EXPECT_EQ(controller.title(), QStringLiteral("link \u2014 Tidewhelk"));
}

// A document the user made read-only is not replaced: the save says why and
// the document stays unsaved. Root may write anything, so under root the file
// is the unprivileged user's, in a folder of that user.
TEST_F(ProjectControllerTest, AReadOnlyDocumentIsRefusedAndStaysUnsaved)
{
    controller.installHooks(hooksOver(state));
    // A folder of its own, so that its owner can be changed without touching the fixture's folder.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Mine")));
    const QString mine = folder.filePath(QStringLiteral("Mine"));
    const QUrl url = writeDocument(QStringLiteral("Mine/Song.evosys"), 1);
    const QString path = url.toLocalFile();
    // Folder and file get the same owner, so that user may create files in the folder and the
    // file's own mode is the one thing that forbids the save.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    // Readable by everyone and writable by no one, the owner included.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    waitForTask(controller.open(url, false));
    // Called on the spot so that `before` can be const. It is taken after the open, to show that
    // neither the open nor the failed save altered the file.
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    state.counter = 2;
    RecordingAlertPresenter alerts;
    {
        UnprivilegedFileAccess asUser;
        EXPECT_FALSE(controller.save());
    }
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Could not save Song.evosys"));
    // The reason ends with the system's own text for the error EACCES.
    EXPECT_EQ(alerts.alerts[0].informativeText, QStringLiteral("The file couldn't be saved: Permission denied."));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask 07777 drops the file-type bits that st_mode also carries and leaves the permission
    // bits. They must still be 0444: the refusal did not loosen them.
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    controller.refreshDirtyState();
    EXPECT_TRUE(controller.isDirty());
    // The folder was writable, so a leftover temporary file would have been possible and would be
    // listed here.
    EXPECT_EQ(QDir(mine).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Song.evosys") });
}

// A disk that fills up while the document is written (here a file-size limit
// in its place): the old file stays whole, the user reads why, and the
// document stays dirty. Buffered writes used to fail only at the final flush,
// after which the cut file was put in place and the save reported success.
TEST_F(ProjectControllerTest, ASaveThatDoesNotFitKeepsTheOldFileAndSaysWhy)
{
    controller.installHooks(hooksOver(state));
    const QString path = folder.filePath(QStringLiteral("Take.evosys"));
    state.counter = 1;
    {
        ScriptedFileDialogs dialogs({ path });
        // An ordinary save first, so that there is a whole file whose bytes can be compared later.
        ASSERT_TRUE(controller.save());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    state.counter = 2;
    RecordingAlertPresenter alerts;
    {
        // The encoded document has to be longer than this limit for the write to fail. The limit
        // lives in its own block, so it is gone before the test goes on.
        FileSizeLimit full(100);
        EXPECT_FALSE(controller.save());
    }
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Could not save Take.evosys"));
    // The system's text for EFBIG, the error a write gets when it passes the file-size limit. It
    // shows that the write's own error reaches the user.
    EXPECT_EQ(alerts.alerts[0].informativeText, QStringLiteral("The file couldn't be saved: File too large."));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    controller.refreshDirtyState();
    EXPECT_TRUE(controller.isDirty());
    EXPECT_TRUE(controller.isDocumentEdited());
    // Neither a cut file nor a temporary one stays beside the old document.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Take.evosys") });
}

// The document is made and written on a render thread while the window goes
// on: here the writer waits for an edit the user makes meanwhile. The file
// holds the state as it was when Save was chosen, and the edit counts as a
// change after the save.
TEST_F(ProjectControllerTest, SavingLetsTheWindowGoOnAndEditsMeanwhileStayChanges)
{
    // Starts from the usual hooks and replaces the one that makes the document for a save. That
    // hook works in two steps: it takes the state at once and returns a function that is called
    // later, on the writing thread.
    ProjectController::Hooks hooks = hooksOver(state);
    std::promise<void> edited;
    // A shared future because std::function needs a callable that can be copied, and a plain
    // std::future cannot be.
    std::shared_future<void> editDone = edited.get_future().share();
    std::thread::id writerThread;
    hooks.makeForWriting = [this, editDone, &writerThread](const std::optional<QUrl>&) {
        // Taken in the outer step, before the edit. The inner function works on this copy alone
        // and must not read the state, which the window's thread may be changing.
        const ProjectFile taken = documentOf(state);
        return std::function<ProjectFile()>([taken, editDone, &writerThread] {
            writerThread = std::this_thread::get_id();
            // Holds the write until the timer below has made its edit. Were save() to block the
            // window without running events, the edit could not come and the save would not end.
            editDone.wait();
            return taken;
        });
    };
    controller.installHooks(std::move(hooks));
    state.counter = 5;
    // Fires in the event loop that save() keeps running while the writer waits, so these lines run
    // in the middle of the save.
    QTimer::singleShot(0, &controller, [&] {
        EXPECT_TRUE(controller.isSaving());
        EXPECT_FALSE(controller.canSave());
        state.counter = 6;
        edited.set_value();
    });
    ScriptedFileDialogs dialogs({ folder.filePath(QStringLiteral("Take.evosys")) });
    // Returns after the file is written, although the window handled events in between.
    ASSERT_TRUE(controller.save());
    EXPECT_NE(writerThread, std::this_thread::get_id());
    EXPECT_FALSE(controller.isSaving());
    EXPECT_TRUE(controller.canSave());
    // 5, the counter when Save was chosen, not the 6 set while the writer waited.
    EXPECT_EQ(ProjectFile::read(folder.filePath(QStringLiteral("Take.evosys"))).creatures.startCombination, 5);
    controller.refreshDirtyState();
    EXPECT_TRUE(controller.isDirty());
    // Going back to the written value makes the document clean again, so the save's fingerprint
    // belongs to the copy that was written, not to the state at the save's end.
    state.counter = 5;
    controller.refreshDirtyState();
    EXPECT_FALSE(controller.isDirty());
}

// A save made while every render thread is busy (a long Evolve, or the quit
// that asks for the save during one) does not wait for a render to end.
TEST_F(ProjectControllerTest, ASaveNeverWaitsForTheRenders)
{
    controller.installHooks(hooksOver(state));
    // With one render thread a single render keeps the whole pool busy.
    const RenderThreadLimit oneThread(1);
    std::promise<void> renderMayEnd;
    std::shared_future<void> mayEnd = renderMayEnd.get_future().share();
    // Atomic because the render thread writes these two while this thread polls them.
    std::atomic<bool> rendering = false;
    std::atomic<bool> renderEnded = false;
    // Occupies the one thread until the test allows it to end. The lambda refers to the two flags,
    // which is why the render is waited for before they go out of scope.
    QFuture<void> render = RenderThreadPool::run([mayEnd, &rendering, &renderEnded] {
        rendering = true;
        // A generous bound only so that a save that waits fails instead of hanging.
        mayEnd.wait_for(std::chrono::seconds(30));
        renderEnded = true;
    });
    // The render has to be running before the save starts; otherwise the save might get the free
    // thread and prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rendering.load(); }, 60000));

    ScriptedFileDialogs dialogs({ folder.filePath(QStringLiteral("Take.evosys")) });
    state.counter = 7;
    EXPECT_TRUE(controller.save());
    // Checked as soon as save() is back: the flag is still false, so the save did not queue behind
    // the render. A save that queued would return only after the 30 seconds, with the flag set.
    EXPECT_FALSE(renderEnded.load()) << "the save waited for the render";
    EXPECT_EQ(ProjectFile::read(folder.filePath(QStringLiteral("Take.evosys"))).creatures.startCombination, 7);
    // Lets the render end at once, and the wait after it keeps the flags alive until it has.
    renderMayEnd.set_value();
    render.waitForFinished();
}

// Fifty launches handing over a document that cannot be read: while the first
// one's alert is up the others wait, and only the latest opens after it, so the
// user dismisses two alerts, not fifty stacked ones.
TEST_F(ProjectControllerTest, HandOversThatComeMeanwhileMergeIntoTheLatest)
{
    controller.installHooks(hooksOver(state));
    QFile broken(folder.filePath(QStringLiteral("Broken 0.evosys")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not json");
    broken.close();
    // Copies 1 to 49 beside file 0 make fifty files, each with a name of its own, so that the
    // alerts tell which were opened.
    for (int index = 1; index < 50; ++index)
        ASSERT_TRUE(QFile::copy(broken.fileName(), folder.filePath(QStringLiteral("Broken %1.evosys").arg(index))));

    // An alert presenter that answers at once, but during its first alert behaves like a waiting
    // message box: more documents arrive and events go on.
    struct Flood final : AlertPresenter {
        ProjectController& controller;
        QString folder;
        QStringList shown;
        // Read before the constructor's body installs this object, since member initialisers run
        // first; the destructor can then put the former presenter back.
        AlertPresenter* previous = AlertPresenter::installed();

        Flood(ProjectController& target, QString path)
            : controller(target)
            , folder(std::move(path))
        {
            AlertPresenter::install(this);
        }
        ~Flood() override { AlertPresenter::install(previous); }
        // Runs inside the controller's handling of the failed open, so the hand-overs made from
        // here arrive while that open is still unfinished.
        AlertAnswer runModal(const Alert& alert) override
        {
            shown.append(alert.message);
            // The first alert only; otherwise the second would hand over the documents again and
            // the test would not settle.
            if (shown.size() == 1) {
                // The other launches arrive while this alert waits for the user.
                for (int index = 1; index < 50; ++index) {
                    // Each call replaces the document that waits, so after the loop number 49 is
                    // the one left.
                    controller.openFromSystem(
                        QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Broken %1.evosys").arg(index))));
                    // Gives a hand-over that did not wait the chance to show its alert here, in
                    // the middle of the first one.
                    QCoreApplication::processEvents();
                }
            }
            return {};
        }
    } flood(controller, folder.path());

    controller.openFromSystem(QUrl::fromLocalFile(broken.fileName()));
    // Each file is read on a thread of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.shown.size() >= 2 && !controller.isApplying(); }));
    // More rounds after the second alert, so that a third one, if it were coming, would be
    // recorded before the check.
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    // Number 0, whose alert was up, and number 49, the latest. The 48 between them were replaced
    // while they waited.
    EXPECT_EQ(flood.shown,
        (QStringList { QStringLiteral("Could not open Broken 0.evosys"), QStringLiteral("Could not open Broken 49.evosys") }));
}

TEST_F(ProjectControllerTest, LeavingAsksAboutUnexportedRendersFirst)
{
    // One way through the two questions. The first answer is for the renders (0 continues, 1
    // cancels), the second for the changes (0 saves, 1 does not, 2 cancels). `alerts` is how many
    // of the two get asked.
    struct Case {
        const char* name;
        std::deque<int> answers;
        std::optional<QString> savePanel;
        bool leaves;
        int alerts;
    };
    const QString place = folder.filePath(QStringLiteral("Saved.evosys"));
    // The order matters: all cases check whether the same file exists, so the one that writes it
    // has to come last.
    const Case cases[] = {
        { "Cancel at the renders", { 1 }, std::nullopt, false, 1 },
        { "Continue, then Cancel", { 0, 2 }, std::nullopt, false, 2 },
        { "Continue, then Don't Save", { 0, 1 }, std::nullopt, true, 2 },
        { "Save, panel cancelled", { 0, 0 }, std::nullopt, false, 2 },
        { "Save, panel chosen", { 0, 0 }, place, true, 2 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TinyState fresh;
        ProjectController project;
        project.installHooks(hooksOver(fresh));
        fresh.unexported = true;
        // Both reasons to ask are set, unexported renders and a change, so the order of the
        // questions can be seen.
        fresh.counter = 2;
        RecordingAlertPresenter alerts(test.answers);
        ScriptedFileDialogs dialogs({ test.savePanel });
        EXPECT_EQ(project.confirmLeave(), test.leaves);
        const QStringList expected { unexportedQuestion, changesQuestion(QStringLiteral("Untitled")) };
        // expected.mid(0, n) is the first n questions. With 1 it is the renders' question alone:
        // cancelling there must not lead on to the second.
        EXPECT_EQ(messagesOf(alerts.alerts), expected.mid(0, test.alerts));
        // A location appears in the one case where the panel got a path; Don't Save leaves without
        // giving the document a file.
        EXPECT_EQ(project.currentURL().has_value(), test.savePanel.has_value());
        EXPECT_EQ(QFile::exists(place), test.savePanel.has_value());
    }
}

// Stands in for the main window: its close button asks the controller, and
// `onClose` runs when the close goes through.
class GuardedWindow : public QWidget {
public:
    explicit GuardedWindow(ProjectController& project)
        : project_(project)
    {
    }

    // Called within the close event, so it sees the state at the moment the close is accepted.
    // Left empty, it is skipped.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // An event that is not accepted makes QWidget::close() return false, which is how the
        // tests read the controller's answer from window.close().
        event->setAccepted(project_.closeButtonClicked(this));
        if (event->isAccepted() && onClose)
            onClose();
    }

private:
    // Not owned; the tests declare the controller before the window, so it outlives it.
    ProjectController& project_;
};

// A window the user cannot close, as the scan's progress window.
class StubbornWindow : public QWidget {
protected:
    // With the event ignored the window stays open and close() returns false, so the controller
    // has to find another way to be rid of it.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST_F(ProjectControllerTest, CloseButtonAsksThenClosesTheOtherWindowsFirst)
{
    controller.installHooks(hooksOver(state));
    // A change, without which closing would ask nothing.
    state.counter = 1;
    GuardedWindow window(controller);
    QWidget settings;
    window.show();
    settings.show();

    // Two answers for two closings: Cancel first, then Don't Save.
    RecordingAlertPresenter alerts({ 2, 1 });
    EXPECT_FALSE(window.close()); // Cancel
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(settings.isVisible());
    EXPECT_FALSE(controller.leaveConfirmed());

    EXPECT_TRUE(window.close()); // Don't Save
    EXPECT_FALSE(window.isVisible());
    // The settings window was not closed by the test; the controller did it once leaving was
    // confirmed. After Cancel it was still up.
    EXPECT_FALSE(settings.isVisible());
    EXPECT_TRUE(controller.leaveConfirmed());
    // The same question twice: having cancelled once does not silence it.
    EXPECT_EQ(messagesOf(alerts.alerts), QStringList(2, changesQuestion(QStringLiteral("Untitled"))));

    // The quit that follows does not ask again.
    window.show();
    // The leave is already confirmed, so this close goes through at once, and the count of alerts
    // stays 2.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(alerts.alerts.size(), 2u);
}

// A second launch hands a document over while the quit question stands: the
// hand-over opened at once and put a second save question over the first;
// answering it reopened the document under the first question. Now it waits
// for the answer: dropped when the user leaves, opened (asking again) when the
// user stays.
TEST_F(ProjectControllerTest, AHandOverDuringTheQuitQuestionWaitsForItsAnswer)
{
    const struct {
        const char* name;
        // A button position, 1 for Don't Save and 2 for Cancel.
        int answer; // to the quit question
        bool leaves;
    } cases[] = {
        { "Don't Save: the user leaves", 1, true },
        { "Cancel: the user stays", 2, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TinyState fresh;
        ProjectController project;
        project.installHooks(hooksOver(fresh));
        fresh.counter = 1; // a change, so leaving asks
        const QUrl handed = writeDocument(QStringLiteral("Handed.evosys"), 7);
        GuardedWindow window(project);
        window.show();

        // The quit question, answered only once the later launch's document
        // came and the window went on for a while.
        struct Quitting final : AlertPresenter {
            ProjectController& project;
            QUrl handed;
            int answer;
            QStringList asked;
            // Taken before the constructor installs this object, and put back by the destructor.
            AlertPresenter* previous = AlertPresenter::installed();

            Quitting(ProjectController& target, QUrl url, int quitAnswer)
                : project(target)
                , handed(std::move(url))
                , answer(quitAnswer)
            {
                AlertPresenter::install(this);
            }
            ~Quitting() override { AlertPresenter::install(previous); }
            // The document is handed over from inside the first question, which stays unanswered
            // until the event loop has run for a while.
            AlertAnswer runModal(const Alert& alert) override
            {
                asked.append(alert.message);
                // Reached when the user stayed and the waiting hand-over asks for itself. Don't
                // Save lets that open go on.
                if (asked.size() > 1)
                    return { 1, false }; // Don't Save, for the hand-over's own question
                project.openFromSystem(handed);
                // Enough turns of the loop that an open which failed to wait would put its
                // question up here, where `asked` records it.
                for (int round = 0; round < 20; ++round)
                    QCoreApplication::processEvents();
                QTest::qWait(0);
                // The answer to the quit question comes last, after the hand-over had its chance
                // to intrude.
                return { answer, false };
            }
        } quitting(project, handed, test.answer);

        EXPECT_EQ(window.close(), test.leaves);
        EXPECT_EQ(quitting.asked, QStringList { changesQuestion(QStringLiteral("Untitled")) })
            << "nothing asked over the quit question";
        // restoresStarted rather than restores, so that a restore that had merely begun would
        // count too.
        EXPECT_EQ(fresh.restoresStarted, 0) << "nothing opened under it";
        if (test.leaves) {
            // After a leave these turns give a document that was kept by mistake the time to open;
            // the checks below then find nothing.
            for (int round = 0; round < 20; ++round)
                QCoreApplication::processEvents();
            EXPECT_EQ(fresh.restoresStarted, 0) << "a document handed to a leaving window is dropped";
            EXPECT_EQ(quitting.asked.size(), 1);
        } else {
            // When the user stays, the document opens some time after close() has returned, so its
            // restore is waited for.
            ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.restores == 1; }));
            EXPECT_EQ(fresh.counter, 7);
            // The counter is still 1 when the hand-over's turn comes, so the same question is due
            // again before the change is replaced.
            EXPECT_EQ(quitting.asked, QStringList(2, changesQuestion(QStringLiteral("Untitled"))))
                << "the hand-over asks afresh once the question is answered";
        }
    }
}

// A render's failure alert stayed up over the next document. An alert about
// the document goes when another document replaces it (here handed over by
// a later launch while the alert is up), through the application's real
// message boxes.
TEST_F(ProjectControllerTest, AFailureAlertAboutTheDocumentGoesWithIt)
{
    controller.installHooks(hooksOver(state));
    const QUrl other = writeDocument(QStringLiteral("Other.evosys"), 5);
    MessageBoxAlertPresenter boxes;
    // This presenter is installed by hand and the former one put back before `boxes` goes out of
    // scope.
    AlertPresenter* const previous = AlertPresenter::installed();
    AlertPresenter::install(&boxes);
    FailureNotices notices;

    // The timer's steps: first hand the document over, then count how long the box outlives the
    // new document.
    bool handed = false;
    bool closedByTheTest = false;
    int ticksAfterTheOpen = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Found from outside: the box is up while notices.add() below has not returned, and the
        // timer fires in the box's own event loop.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!handed) {
            handed = true;
            // Once only, on the first tick that sees a box.
            controller.openFromSystem(other);
        } else if (state.restores == 1 && ++ticksAfterTheOpen > 40) {
            closedByTheTest = true; // still up well after the new document came
            box->done(0);
        }
    });
    watch.start();
    // Has to run after watch.start(): the call lasts as long as the alert is up, and the timer
    // does the rest of the test meanwhile.
    notices.add(FailureNotices::renderHeading(), { "Plugin render failed for ZamVerb (it stopped answering)" });
    watch.stop();
    AlertPresenter::install(previous);

    EXPECT_TRUE(handed);
    EXPECT_EQ(state.restores, 1);
    EXPECT_EQ(state.counter, 5);
    // False means the box went without the test's help, because its document was replaced.
    EXPECT_FALSE(closedByTheTest) << "the alert stayed over the new document";
}

// The file is read and decoded on another thread: a zero-delay timer started
// just before the open fires before the document is applied, while the window
// counts as applying it.
TEST_F(ProjectControllerTest, ALargeDocumentIsReadWhileTheWindowGoesOn)
{
    controller.installHooks(hooksOver(state));
    const QUrl url = writeDocument(QStringLiteral("Large.evosys"), largeDocument(8));
    // Empty until the timer fires, so the check for 0 further down also proves that it fired.
    std::optional<int> restoresThen;
    // This flag and the next start at the opposite of what is expected, so a timer that does not
    // fire cannot pass as a success.
    bool applyingThen = false;
    bool canSaveThen = true;
    // Records what the window sees and decides nothing. The document is large so that its reading
    // takes noticeably longer than a turn of the event loop.
    QTimer::singleShot(0, &controller, [&] {
        restoresThen = state.restores;
        applyingThen = controller.isApplying();
        canSaveThen = controller.canSave();
    });
    waitForTask(controller.open(url, false));

    // The timer ran before the restore, so the loop was free during the read.
    EXPECT_EQ(restoresThen, 0);
    EXPECT_TRUE(applyingThen);
    // While a document is being applied Save is off, and it is on again at the end.
    EXPECT_FALSE(canSaveThen);
    EXPECT_EQ(state.restores, 1);
    EXPECT_EQ(state.counter, 8);
    EXPECT_EQ(controller.currentURL(), url);
    EXPECT_FALSE(controller.isApplying());
    EXPECT_TRUE(controller.canSave());
}

// The counter of a document file as written.
std::optional<int64_t> counterIn(const QString& path)
{
    // A missing or unreadable file becomes nullopt, so a comparison fails with a message instead
    // of an exception ending the test.
    try {
        return ProjectFile::read(path).creatures.startCombination;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// File commands chosen while a document is read wait for the read's end. Save
// and Save As are for the document the window still shows: they run first, and
// the read document is applied only once they wrote their file. The others run
// after it is in place, the latest of each kind; a read that fails does not
// drop them.
TEST_F(ProjectControllerTest, CommandsChosenWhileADocumentIsReadRunWhenItEnds)
{
    // The counters differ on purpose: 2 in Shown, 3 once edited, 4 in Other, 5 in Third and 8 in
    // the document read. A counter found in a file or in the state tells which document it came
    // from.
    const QUrl shown = writeDocument(QStringLiteral("Shown.evosys"), 2);
    const QUrl other = writeDocument(QStringLiteral("Other.evosys"), 4);
    const QUrl third = writeDocument(QStringLiteral("Third.evosys"), 5);
    const QString saved = folder.filePath(QStringLiteral("Saved.evosys"));

    struct Case {
        const char* name;
        bool shownHasFile = false; // else untitled
        bool shownEdited = false; // the shown state differs from its file
        bool readFails = false;
        bool saveFails = false;
        // Answers for the file panels in the order they come, nullopt for a cancelled one.
        std::deque<std::optional<QString>> panels;
        // Run while the read is held. save() and saveAs() return false here because they are put
        // off, not because they failed.
        std::function<void(ProjectController&)> choose;
        int restores = 0; // once everything ran, the shown document's open included
        QStringList alerts;
        std::function<void(const ProjectController&, const TinyState&)> check;
    };
    // Written in the loop, as a document or as text that cannot be read, depending on the case.
    const QUrl read = urlOf(QStringLiteral("Read.evosys"));
    const Case cases[] = {
        { "Save: the shown document is written under its own name, then the read one is applied", true, true, false,
            false, {}, [](ProjectController& project) { EXPECT_FALSE(project.save()); }, 2, {},
            [&](const ProjectController& project, const TinyState& tiny) {
                // The file got 3, the edited state, while the window ends with 8. Applied first,
                // the read document would have been saved over Shown.
                EXPECT_EQ(counterIn(shown.toLocalFile()), 3) << "the shown state, not the read one";
                EXPECT_EQ(project.currentURL(), read);
                EXPECT_EQ(tiny.counter, 8);
                EXPECT_FALSE(project.isDirty());
            } },
        { "Save As: the panel comes at the read's end, for the shown document", false, true, false, false, { saved },
            [](ProjectController& project) { EXPECT_FALSE(project.saveAs()); }, 1, {},
            [&](const ProjectController& project, const TinyState& tiny) {
                EXPECT_EQ(counterIn(saved), 3);
                EXPECT_EQ(project.currentURL(), read);
                EXPECT_EQ(tiny.counter, 8);
                // Newest first: the copy was saved before the read document was applied, so it
                // comes second.
                EXPECT_EQ(project.recentURLs(), (QList<QUrl> { read, QUrl::fromLocalFile(saved) }));
            } },
        { "Save As, its panel cancelled: the shown document stays", false, true, false, false, { std::nullopt },
            [](ProjectController& project) { EXPECT_FALSE(project.saveAs()); }, 0, {},
            [&](const ProjectController& project, const TinyState& tiny) {
                // Cancelling the panel means the shown document was not saved, so the read one is
                // not applied over it, and the edited state remains.
                EXPECT_FALSE(project.currentURL());
                EXPECT_EQ(tiny.counter, 3);
                EXPECT_TRUE(project.canSave());
            } },
        { "A save that fails: the shown document stays, and says why", true, true, false, true, {},
            [](ProjectController& project) { EXPECT_FALSE(project.save()); }, 1,
            { QStringLiteral("Could not save Shown.evosys") },
            [&](const ProjectController& project, const TinyState& tiny) {
                // With the save failed, the read document is dropped and the shown one keeps its
                // location and its change; the file still holds 2.
                EXPECT_EQ(project.currentURL(), shown);
                EXPECT_EQ(tiny.counter, 3);
                EXPECT_EQ(counterIn(shown.toLocalFile()), 2);
            } },
        { "Open Recent twice and Open: each runs after the read document is in place, the latest of each kind",
            false, false, false, false, { third.toLocalFile() },
            [&](ProjectController& project) {
                // Three commands of two kinds. The second open() replaces the first, so Shown is
                // not opened again. The panel's Third runs before Other, which makes three
                // restores: Read, Third and Other.
                startDetached(project.open(shown, true), QStringLiteral("opening"));
                startDetached(project.openWithPanel(), QStringLiteral("opening"));
                startDetached(project.open(other, true), QStringLiteral("opening"));
            },
            3, {},
            [&](const ProjectController& project, const TinyState& tiny) {
                EXPECT_EQ(project.currentURL(), other) << "the panel's choice, then the latest recent one";
                EXPECT_EQ(tiny.counter, 4);
                // Shown is missing here, which proves that its open was replaced and not merely
                // overtaken.
                EXPECT_EQ(project.recentURLs(), (QList<QUrl> { other, third, read }));
            } },
        { "A read that fails: the open chosen meanwhile still runs", false, false, true, false, {},
            [&](ProjectController& project) { startDetached(project.open(other, true), QStringLiteral("opening")); },
            1, { QStringLiteral("Could not open Read.evosys") },
            [&](const ProjectController& project, const TinyState& tiny) {
                // The failed read is told in one alert and is followed by the open that waited; it
                // is the only restore of this case.
                EXPECT_EQ(project.currentURL(), other);
                EXPECT_EQ(tiny.counter, 4);
            } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Puts the counter 2 back, since an earlier case saves 3 into this file.
        ASSERT_TRUE(writeDocument(shown.fileName(), 2).isValid());
        QFile::remove(saved);
        if (test.readFails) {
            QFile file(read.toLocalFile());
            // Truncated, so that no rest of an earlier document follows the broken text.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not json");
        } else {
            writeDocument(read.fileName(), 8);
        }
        ScopedPreferenceStore scopedPreferences;
        TinyState tiny;
        ProjectController project;
        ProjectController::Hooks hooks = hooksOver(tiny);
        if (test.saveFails) {
            // The hook itself succeeds and the function it returns throws, so the failure arises
            // where the document is written.
            hooks.makeForWriting = [](const std::optional<QUrl>&) {
                return std::function<ProjectFile()>([]() -> ProjectFile { throw std::runtime_error("The disk is full."); });
            };
        }
        project.installHooks(std::move(hooks));
        // This open counts as one of the case's restores and leaves the counter at 2, the saved
        // value.
        if (test.shownHasFile)
            waitForTask(project.open(shown, false));
        // After the open, because its restore would overwrite the edit.
        if (test.shownEdited)
            tiny.counter = 3;
        // Made after the shown document's open, so it holds only what the read and the chosen
        // commands bring up.
        RecordingAlertPresenter alerts;
        ScriptedFileDialogs dialogs(test.panels);

        // Before the open, so that the read cannot end before the commands are chosen.
        HeldDocumentReading held;
        // The task starts to run as it is created and comes back at its first wait, so the read is
        // under way on the next line without a turn of the event loop.
        QCoro::Task<> opening = project.open(read, false);
        ASSERT_TRUE(project.isReading());
        test.choose(project);
        EXPECT_EQ(alerts.alerts.size(), 0u) << "nothing runs during the read";
        EXPECT_FALSE(project.isLeaveWaiting());
        held.release();
        // Ends with the open itself. Commands that run after the read document may still be
        // outstanding, hence the wait that follows.
        waitForTask(std::move(opening));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return tiny.restores == test.restores && !project.isApplying() && !project.isSaving();
        }));
        // A few more turns, so that a command run once too often would raise the count checked
        // next.
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        EXPECT_EQ(tiny.restores, test.restores);
        EXPECT_EQ(messagesOf(alerts.alerts), test.alerts);
        EXPECT_FALSE(project.openingURL());
        test.check(project, tiny);
    }
}

// A leave chosen while a document is read says that it waits, and goes first
// when the read ends, on the state the window still shows: the document is
// applied only when the user did not leave.
TEST_F(ProjectControllerTest, AQuitChosenWhileADocumentIsReadWaitsAndGoesFirst)
{
    const QUrl large = writeDocument(QStringLiteral("Large.evosys"), largeDocument(8));
    struct Case {
        const char* name;
        int answer; // to the change question
        bool leaves;
    };
    for (const Case& test : { Case { "Cancel", 2, false }, Case { "Don't Save", 1, true } }) {
        SCOPED_TRACE(test.name);
        TinyState fresh;
        ProjectController project;
        project.installHooks(hooksOver(fresh));
        fresh.counter = 1;
        GuardedWindow window(project);
        window.show();
        // -1 means that the window has not closed. The closing overwrites it with the number of
        // restores at that moment.
        int restoresAtClose = -1;
        window.onClose = [&] { restoresAtClose = fresh.restores; };
        RecordingAlertPresenter alerts({ test.answer });
        // Two signals are expected in all: one when the leave begins to wait, one when it no
        // longer does.
        QSignalSpy waiting(&project, &ProjectController::isLeaveWaitingChanged);
        HeldDocumentReading held;
        QCoro::Task<> opening = project.open(large, false);
        EXPECT_EQ(project.openingURL(), large);
        // Refused for now, and not because the user cancelled: no question has been asked yet.
        EXPECT_FALSE(window.close());
        EXPECT_TRUE(project.isLeaveWaiting());
        EXPECT_TRUE(alerts.alerts.empty());
        // The close is taken up again by the controller once the read has ended; the test does not
        // call close() a second time.
        held.release();
        waitForTask(std::move(opening));

        EXPECT_EQ(messagesOf(alerts.alerts), QStringList { changesQuestion(QStringLiteral("Untitled")) });
        EXPECT_EQ(window.isVisible(), !test.leaves);
        EXPECT_EQ(project.leaveConfirmed(), test.leaves);
        // 0 when leaving: the window closed before the document was applied. -1 when staying: it
        // did not close at all.
        EXPECT_EQ(restoresAtClose, test.leaves ? 0 : -1);
        // The document that was read is dropped on leaving, and applied after Cancel.
        EXPECT_EQ(fresh.restores, test.leaves ? 0 : 1);
        EXPECT_EQ(project.currentURL(), test.leaves ? std::nullopt : std::optional(large));
        EXPECT_FALSE(project.isApplying());
        EXPECT_FALSE(project.isLeaveWaiting());
        EXPECT_FALSE(project.openingURL());
        EXPECT_EQ(waiting.count(), 2);
    }
}

// Commands chosen while a document is written wait for the save's end and
// then run, the latest of each, with their questions; a failed save drops
// them. The writer is held until the test has chosen them.
TEST_F(ProjectControllerTest, FileCommandsChosenDuringASaveRunWhenItEnds)
{
    // The counters 31 and 32 tell which of the two was opened; the state being saved has 5.
    const QUrl first = writeDocument(QStringLiteral("First.evosys"), 31);
    const QUrl second = writeDocument(QStringLiteral("Second.evosys"), 32);
    const QString place = folder.filePath(QStringLiteral("Take.evosys"));
    const QString copy = folder.filePath(QStringLiteral("Copy.evosys"));

    struct Case {
        const char* name;
        std::function<void(ProjectController&, GuardedWindow&)> choose; // during the save
        std::deque<int> answers;
        std::deque<std::optional<QString>> panels; // the first is the save's own
        bool saveFails = false;
        // What the commands have done once they ran.
        std::function<bool(const ProjectController&, const GuardedWindow&, const TinyState&)> settled;
        // `writes` is how often a document was made for writing, the save under way included.
        std::function<void(ProjectController&, GuardedWindow&, const TinyState&, int writes)> check;
    };
    // For cases without a single state to wait for; there the fixed turns of the event loop and
    // the short pause give the commands their time.
    const auto now = [](const ProjectController&, const GuardedWindow&, const TinyState&) { return true; };
    const Case cases[] = {
        { "Quit: the window closes after the save, with the file in place",
            [](ProjectController&, GuardedWindow& window) { EXPECT_FALSE(window.close()); }, {}, { place }, false,
            [](const ProjectController& project, const GuardedWindow&, const TinyState&) {
                return project.leaveConfirmed();
            },
            [&](ProjectController& project, GuardedWindow& window, const TinyState&, int) {
                EXPECT_FALSE(window.isVisible());
                EXPECT_TRUE(project.leaveConfirmed());
            } },
        { "Open: the panel comes after the save, and its document opens",
            [](ProjectController& project, GuardedWindow&) {
                startDetached(project.openWithPanel(), QStringLiteral("opening"));
            },
            {}, { place, second.toLocalFile() }, false,
            [](const ProjectController&, const GuardedWindow&, const TinyState& tiny) { return tiny.restores == 1; },
            [&](ProjectController& project, GuardedWindow&, const TinyState& tiny, int) {
                // The second panel answer went to the open, so the panel came up after the save
                // had used the first.
                EXPECT_EQ(project.currentURL(), second);
                EXPECT_EQ(tiny.counter, 32);
            } },
        { "Open Recent twice: only the latest opens",
            [&](ProjectController& project, GuardedWindow&) {
                startDetached(project.open(first, true), QStringLiteral("opening"));
                startDetached(project.open(second, true), QStringLiteral("opening"));
            },
            {}, { place }, false,
            [](const ProjectController& project, const GuardedWindow&, const TinyState& tiny) {
                return tiny.restores == 1 && !project.isApplying();
            },
            [&](ProjectController& project, GuardedWindow&, const TinyState& tiny, int) {
                EXPECT_EQ(project.currentURL(), second);
                // One restore for two choices: the later one replaced the earlier while both
                // waited.
                EXPECT_EQ(tiny.restores, 1);
            } },
        { "Save and Save As: each once more, in the order chosen",
            [](ProjectController& project, GuardedWindow&) {
                // Save As before the two saves. They return false because they are put off; the
                // second save() adds nothing to the first.
                EXPECT_FALSE(project.saveAs());
                EXPECT_FALSE(project.save());
                EXPECT_FALSE(project.save());
            },
            {}, { place, copy }, false, now,
            [&](ProjectController& project, GuardedWindow&, const TinyState&, int writes) {
                // The save under way, the Save As and one Save. Since the Save comes after the
                // Save As it writes into the copy and needs no third panel.
                EXPECT_EQ(writes, 3);
                EXPECT_TRUE(QFile::exists(copy));
                EXPECT_EQ(project.currentURL(), QUrl::fromLocalFile(copy));
            } },
        { "A failed save: nothing chosen meanwhile runs",
            [&](ProjectController& project, GuardedWindow& window) {
                // Both would run after a successful save. As this one fails, leaving or opening
                // another document would lose what was not saved.
                EXPECT_FALSE(window.close());
                startDetached(project.open(second, true), QStringLiteral("opening"));
            },
            {}, { place }, true, now,
            [&](ProjectController& project, GuardedWindow& window, const TinyState& tiny, int) {
                EXPECT_TRUE(window.isVisible());
                EXPECT_FALSE(project.leaveConfirmed());
                EXPECT_EQ(tiny.restores, 0);
                // The panel's path does not become the location when the writing fails.
                EXPECT_FALSE(project.currentURL());
            } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Files of earlier cases go first, since this loop checks whether they exist.
        QFile::remove(place);
        QFile::remove(copy);
        TinyState tiny;
        ProjectController project;
        ProjectController::Hooks hooks = hooksOver(tiny);
        QPromise<void> gate;
        // The future counts as running from here on, and the writer's wait lasts until finish() is
        // called.
        gate.start();
        const QFuture<void> opened = gate.future();
        int writes = 0;
        const bool fails = test.saveFails;
        hooks.makeForWriting = [&tiny, opened, &writes, fails](const std::optional<QUrl>&) {
            // Counted as a write begins, so one that fails is counted as well.
            ++writes;
            const ProjectFile taken = documentOf(tiny);
            return std::function<ProjectFile()>([taken, opened, fails] {
                // Waits on a copy because the captured future is const in here. The writing thread
                // stops at this point until the commands have been chosen.
                QFuture<void>(opened).waitForFinished();
                if (fails)
                    throw std::runtime_error("The disk is full.");
                return taken;
            });
        };
        project.installHooks(std::move(hooks));
        tiny.counter = 5;
        GuardedWindow window(project);
        window.show();
        bool fileWhenClosed = false;
        // Looks for the file at the moment of closing, to show that the window did not go before
        // the document was written.
        window.onClose = [&] { fileWhenClosed = QFile::exists(place); };
        RecordingAlertPresenter alerts(test.answers);
        ScriptedFileDialogs dialogs(test.panels);
        // Fires in the event loop that save() runs. The gate is opened last, so the commands are
        // surely chosen while the save is still going on; without finish() the save would not
        // return.
        QTimer::singleShot(0, &project, [&] {
            EXPECT_TRUE(project.isSaving());
            test.choose(project, window);
            gate.finish();
        });
        // Answers for the first save alone. The commands chosen meanwhile run after this call is
        // back.
        EXPECT_EQ(project.save(), !test.saveFails);
        EXPECT_EQ(QFile::exists(place), !test.saveFails);
        // The held commands run after the save's caller is done.
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return test.settled(project, window, tiny); }, 30'000));
        // A short pause after the case has settled, so that a surplus command would still show up
        // in the checks.
        QTest::qWait(20);
        if (!window.isVisible()) {
            EXPECT_TRUE(fileWhenClosed);
        }
        test.check(project, window, tiny, writes);
        // The one alert tells of the failed save. The others bring none up: after a good save
        // there is no change left to ask about.
        EXPECT_EQ(alerts.alerts.size(), test.saveFails ? 1u : 0u);
    }
}

// Once leaving is confirmed no window holds the quit up: one that refuses to
// close, as the scan's progress does, is hidden. Should that quit not end the
// process, the next one asks again and shuts the slots down again.
TEST_F(ProjectControllerTest, ALeaveIsNotHeldUpAndAnAbandonedOneIsAskedAgain)
{
    controller.installHooks(hooksOver(state));
    state.counter = 1;
    GuardedWindow window(controller);
    // Refuses to close, so it would still be visible if the controller did no more than ask it to.
    StubbornWindow progress;
    window.show();
    progress.show();
    // The controller's confirmation goes on, then off again when the leave is abandoned; the spy
    // records both with their values.
    QSignalSpy leaving(&controller, &ProjectController::leaveConfirmedChanged);

    {
        RecordingAlertPresenter alerts({ 1 }); // Don't Save
        EXPECT_TRUE(window.close());
        // The close was refused, so the window is gone because it was hidden.
        EXPECT_FALSE(progress.isVisible());
        EXPECT_EQ(alerts.alerts.size(), 1u);
    }
    controller.shutDown();
    EXPECT_EQ(state.shutDowns, 1);
    ASSERT_EQ(leaving.count(), 1);
    // The signal's own argument, here the first signal's, which says that leaving is confirmed.
    EXPECT_EQ(leaving.at(0).at(0).toBool(), true);

    // Takes the confirmation back, as when a quit did not end the process. Questions are due
    // again, and so is the shut-down hook.
    controller.leaveAbandoned();
    EXPECT_FALSE(controller.leaveConfirmed());
    ASSERT_EQ(leaving.count(), 2);
    window.show();
    {
        RecordingAlertPresenter alerts({ 2 }); // Cancel
        // The counter is still 1 since Don't Save wrote nothing, so there is something to ask
        // about.
        EXPECT_FALSE(window.close());
        EXPECT_EQ(messagesOf(alerts.alerts), QStringList { changesQuestion(QStringLiteral("Untitled")) });
    }
    {
        RecordingAlertPresenter alerts({ 1 });
        EXPECT_TRUE(window.close());
    }
    controller.shutDown();
    // Repeated calls of shutDown() normally run the hook once; the abandoned leave made this
    // second run due.
    EXPECT_EQ(state.shutDowns, 2);
}

// Documents asked for during start-up wait for the hooks; only the last one is
// opened, and nothing is noted as recent before it is.
TEST_F(ProjectControllerTest, DocumentsBeforeTheHooksWaitAndTheLastWins)
{
    // The counters 1, 2 and 3 tell which of the three was opened in the end.
    const QUrl first = writeDocument(QStringLiteral("First.evosys"), 1);
    const QUrl chosen = writeDocument(QStringLiteral("Chosen.evosys"), 2);
    const QUrl last = writeDocument(QStringLiteral("Last.evosys"), 3);
    RecordingAlertPresenter alerts;

    // Without hooks there is nothing to restore into, so the document is kept as pending.
    controller.openFromSystem(first);
    {
        ScriptedFileDialogs dialogs({ chosen.toLocalFile() });
        // The panel works before the hooks too. Its choice takes the place of the document handed
        // over first.
        waitForTask(controller.openWithPanel());
    }
    EXPECT_EQ(controller.pendingURL(), chosen);
    // The latest request wins, whichever way it came.
    controller.openFromSystem(last);
    EXPECT_EQ(controller.pendingURL(), last);
    EXPECT_TRUE(controller.recentURLs().isEmpty());
    EXPECT_FALSE(controller.canSave());
    EXPECT_FALSE(controller.save());
    EXPECT_EQ(state.restores, 0);

    // Before the hooks, because installing them sets the waiting open off.
    QSignalSpy opened(&controller, &ProjectController::currentURLChanged);
    controller.installHooks(hooksOver(state));
    // Already cleared although the open is still running, so the same document cannot be opened
    // twice.
    EXPECT_FALSE(controller.pendingURL());
    ASSERT_TRUE(opened.wait());
    EXPECT_EQ(controller.currentURL(), last);
    // One restore: the two replaced documents were dropped without being read into the state.
    EXPECT_EQ(state.restores, 1);
    EXPECT_EQ(state.counter, 3);
    EXPECT_EQ(controller.recentURLs(), QList<QUrl> { last });
    EXPECT_TRUE(alerts.alerts.empty());
}

// While a restore runs, nothing else may restore or save a half-restored
// state: an apply and a write asked for meanwhile are refused, and the File
// commands wait for the restore's end.
TEST_F(ProjectControllerTest, OneApplyAtATime)
{
    controller.installHooks(hooksOver(state));
    const QUrl first = writeDocument(QStringLiteral("First.evosys"), 1);
    const QUrl second = writeDocument(QStringLiteral("Second.evosys"), 2);
    QPromise<void> gate;
    // Starts the promise so that the future stays unfinished, and the restore suspended, until
    // finish().
    gate.start();
    state.gate = gate.future();
    QSignalSpy applying(&controller, &ProjectController::isApplyingChanged);
    QSignalSpy canSave(&controller, &ProjectController::canSaveChanged);

    QCoro::Task<> opening = controller.open(first, true);
    // True as soon as the open has begun, during the read as well as during the restore.
    EXPECT_TRUE(controller.isApplying());
    EXPECT_FALSE(controller.canSave());
    // The file is read first, on a thread of its own; then the restore waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.restoresStarted == 1; }));
    // For the second document's restore, which would otherwise wait too. The one under way holds
    // its own copy of the future and goes on waiting.
    state.gate.reset();

    RecordingAlertPresenter alerts;
    ScriptedFileDialogs dialogs({ second.toLocalFile() });
    // Returns with nothing opened, because the open has been put off until the restore's end.
    waitForTask(controller.open(second, true));
    // An apply and a write called directly are refused with false and not kept for later, unlike
    // open() and save().
    EXPECT_FALSE(waitForTask(controller.apply(ProjectFile {}, std::nullopt, {})));
    EXPECT_FALSE(controller.save());
    EXPECT_FALSE(controller.write(second));
    // What a half-finished restore might look like. The refresh must not judge it, so the document
    // stays clean.
    state.counter = 40;
    controller.refreshDirtyState();
    EXPECT_FALSE(controller.isDirty());
    // The waiting open and save brought up neither a panel nor a question.
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(state.restores, 0);

    gate.finish();
    waitForTask(std::move(opening));
    EXPECT_EQ(state.restores, 1);
    // The restore's own value replaces the 40 that was set while it was suspended.
    EXPECT_EQ(state.counter, 1);
    EXPECT_EQ(controller.currentURL(), first);
    EXPECT_EQ(controller.recentURLs(), QList<QUrl> { first });
    EXPECT_FALSE(controller.isApplying());
    EXPECT_TRUE(controller.canSave());
    // On and off once, up to here: the commands that were refused or put off did not switch it.
    EXPECT_EQ(applying.count(), 2);
    EXPECT_EQ(canSave.count(), 2);

    // Then the open and the save that waited, in that order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.restores == 2 && !controller.isApplying(); }));
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(controller.currentURL(), second);
    // Had the refused write gone through, it would have put the state of that moment, with the
    // counter 0, into this file.
    EXPECT_EQ(counterIn(second.toLocalFile()), 2);
    EXPECT_TRUE(alerts.alerts.empty());
}

// What an apply leaves running (a document's plug-ins still loading) ends
// after the document is in place: its change to the state, made through
// keepClean, leaves a document nobody edited unedited and an edited one
// edited; its remarks join the apply's in one alert, or none once another
// document replaced it.
QCoro::Task<std::optional<QStringList>> settleLater(TinyState* state, QFuture<void> gate,
    ProjectController::KeepClean keepClean, QStringList remarks)
{
    // The future, the function and the remarks are by-value parameters, so they stay alive in the
    // coroutine while it waits here.
    co_await gate;
    // The plug-in's own part of the document arrives.
    keepClean([state] { state->evolve.deviation = 0.75; });
    // Answered whatever happened meanwhile; whether the remarks are still shown is for the
    // controller to decide.
    co_return remarks;
}

TEST_F(ProjectControllerTest, WhatAnApplyLeftRunningEndsAfterTheDocumentIsInPlace)
{
    const QUrl first = writeDocument(QStringLiteral("First.evosys"), 1);
    const QUrl second = writeDocument(QStringLiteral("Second.evosys"), 2);
    struct Case {
        const char* name;
        bool editMeanwhile;
        bool replaceMeanwhile;
    };
    for (const Case& test : { Case { "nobody edits", false, false }, Case { "an edit meanwhile", true, false },
             Case { "another document meanwhile", false, true } }) {
        SCOPED_TRACE(test.name);
        TinyState tiny;
        tiny.remarks = { QStringLiteral("From the apply.") };
        ProjectController project;
        ProjectController::Hooks hooks = hooksOver(tiny);
        // One gate for each opened document, in order: gates[0] belongs to the first, gates[1] to
        // the second.
        std::vector<std::shared_ptr<QPromise<void>>> gates;
        // Called for each document that is applied. The task it returns stays suspended until the
        // test finishes that document's gate.
        hooks.settle = [&tiny, &gates](ProjectController::KeepClean keepClean) {
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            gates.push_back(gate);
            return settleLater(&tiny, gate->future(), std::move(keepClean), { QStringLiteral("From the settle.") });
        };
        project.installHooks(std::move(hooks));
        RecordingAlertPresenter alerts;

        // Ends although the settle is still waiting, so the document is in place and usable before
        // its last parts are there.
        waitForTask(project.open(first, false));
        EXPECT_EQ(project.currentURL(), first);
        EXPECT_EQ(project.title(), QStringLiteral("First \u2014 Tidewhelk"));
        EXPECT_FALSE(project.isApplying());
        EXPECT_TRUE(alerts.alerts.empty()) << "the remarks wait for the settle";
        ASSERT_EQ(gates.size(), 1u);

        // An edit between the apply and the end of the settle; the saved counter is 1.
        if (test.editMeanwhile)
            tiny.counter = 40;
        if (test.replaceMeanwhile) {
            waitForTask(project.open(second, false));
            ASSERT_EQ(gates.size(), 2u);
            // The second document's settle ends first and brings its alert, while the first one's
            // is still outstanding.
            gates[1]->finish();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts.empty(); }));
        }
        // In the replacing case this end comes too late: its document is gone, so its remarks must
        // not make a second alert.
        gates[0]->finish();
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        project.refreshDirtyState();
        EXPECT_EQ(tiny.evolve.deviation, 0.75);
        // The settle changed the deviation in all three cases, yet only the user's own edit makes
        // the document count as changed.
        EXPECT_EQ(project.isDirty(), test.editMeanwhile);
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Opened with remarks"));
        EXPECT_EQ(alerts.alerts[0].informativeText, QStringLiteral("From the apply.\n\nFrom the settle."));
        if (test.editMeanwhile) {
            // Undoes the edit but not the settle's change. Because the document was already edited
            // then, the saved fingerprint did not follow the new deviation, and the 0.75 remains a
            // difference.
            tiny.counter = 1;
            project.refreshDirtyState();
            EXPECT_TRUE(project.isDirty()) << "the settle's change was made on an edited document";
        }
    }
}

TEST_F(ProjectControllerTest, AFailedRestoreStillEndsTheApply)
{
    controller.installHooks(hooksOver(state));
    // The file can be read, so the failure comes from the restore and not from the reading.
    state.restoreFails = true;
    // The exception passes through the open's task to whoever waits for it; it is not turned into
    // an alert here.
    EXPECT_THROW(waitForTask(controller.open(writeDocument(QStringLiteral("Take.evosys"), 1), false)),
        std::runtime_error);
    // The applying state has to end on the exception's path too, or Save and later opens would
    // stay blocked.
    EXPECT_FALSE(controller.isApplying());
    EXPECT_TRUE(controller.canSave());
    // A document is noted as recent after a restore that succeeded.
    EXPECT_TRUE(controller.recentURLs().isEmpty());
}

TEST_F(ProjectControllerTest, NewLeavesNoLocation)
{
    controller.installHooks(hooksOver(state));
    const QUrl take = writeDocument(QStringLiteral("Take.evosys"), 6);
    waitForTask(controller.open(take, false));
    // A default document without a location, which is how New reaches the controller. It returns
    // true, unlike an apply refused during another one.
    EXPECT_TRUE(waitForTask(controller.apply(ProjectFile {}, std::nullopt, {})));
    EXPECT_FALSE(controller.currentURL());
    // The opened file's URL stood here before, so empty means that the restore was given no
    // location.
    EXPECT_EQ(state.restoredURL, std::nullopt);
    // The name alone, without "Untitled", because nothing has been changed yet.
    EXPECT_EQ(controller.title(), QStringLiteral("Tidewhelk"));
    EXPECT_FALSE(controller.isDirty());
    EXPECT_EQ(controller.recentURLs(), QList<QUrl> { take });
}

TEST_F(ProjectControllerTest, RecentDocumentsKeepTheNewestTen)
{
    // Twelve paths for a list of ten. The files do not exist; noting a document does not need
    // them.
    QList<QUrl> urls;
    for (int i = 0; i < 12; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/music/Take %1.evosys").arg(i)));
    for (const QUrl& url : urls)
        controller.noteRecentDocument(url);
    QList<QUrl> expected;
    // From 11 down to 2: newest first, with 0 and 1 pushed out by the later ones.
    for (int i = 11; i >= 2; --i)
        expected.append(urls[i]);
    EXPECT_EQ(controller.recentURLs(), expected);

    // Already in the list, so it moves to the front; it is not added a second time, and nothing
    // else drops out.
    controller.noteRecentDocument(urls[5]);
    expected.removeAll(urls[5]);
    expected.prepend(urls[5]);
    EXPECT_EQ(controller.recentURLs(), expected);

    // The store holds plain paths as JSON strings, in the menu's order.
    const nlohmann::json stored = *preferences.store().value(ProjectController::recentDocumentsKey);
    ASSERT_EQ(stored.size(), 10u);
    EXPECT_EQ(stored[0], "/music/Take 5.evosys");
    // Another controller on the same store reads the same list, so the order survives a restart.
    EXPECT_EQ(ProjectController().recentURLs(), expected);

    QSignalSpy changed(&controller, &ProjectController::recentURLsChanged);
    controller.clearRecentDocuments();
    EXPECT_TRUE(controller.recentURLs().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    // Clearing removes the key; it does not leave an empty array behind.
    EXPECT_FALSE(preferences.store().contains(ProjectController::recentDocumentsKey));

    // Five entries of which one is left: a number and a null are not paths, a relative path is
    // refused, and the last one is the third again once its ".." is resolved.
    preferences.store().setValue(ProjectController::recentDocumentsKey,
        nlohmann::json::array({ 42, "relative.evosys", "/music/x.evosys", nullptr, "/music/../music/x.evosys" }));
    EXPECT_EQ(ProjectController().recentURLs(), QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/music/x.evosys")) });
    // The list is stored as it was read.
    EXPECT_EQ(preferences.store().value(ProjectController::recentDocumentsKey),
        nlohmann::json::array({ "/music/x.evosys" }));
}

// A list grown long elsewhere (a hundred thousand documents) is stored as the
// menu reads it, the newest ten, as soon as the controller reads it: no later
// settings save carries the rest. Every other key stays as it is.
TEST_F(ProjectControllerTest, ALongStoredRecentListIsStoredAsRead)
{
    nlohmann::json stored = nlohmann::json::array();
    for (int i = 0; i < 100000; ++i)
        stored.push_back("/music/Take " + std::to_string(i) + ".evosys");
    // A large value under another key, to show that shortening the list leaves its neighbours
    // untouched.
    const nlohmann::json other = std::string(1000000, 'x');
    preferences.store().setValue(ProjectController::recentDocumentsKey, stored);
    preferences.store().setValue("lastSample", other);

    // Constructing it is enough: reading the list also writes back the shortened one.
    const ProjectController reader;
    ASSERT_EQ(reader.recentURLs().size(), ProjectController::maxRecentDocuments);
    const std::optional<nlohmann::json> kept = preferences.store().value(ProjectController::recentDocumentsKey);
    ASSERT_TRUE(kept.has_value());
    // The first ten entries, "Take 0" to "Take 9": the stored order is newest first, so the cut
    // takes the end of the list.
    EXPECT_EQ(*kept, nlohmann::json(std::vector<nlohmann::json>(stored.begin(), stored.begin() + 10)));
    EXPECT_EQ(preferences.store().value("lastSample"), other);
}

TEST_F(ProjectControllerTest, ShutDownRunsTheHookOnce)
{
    // Without hooks there is nothing to run, and this early call must not use up the one run: the
    // hook still runs after it is installed.
    controller.shutDown();
    controller.installHooks(hooksOver(state));
    controller.shutDown();
    // The second call with the hooks in place does nothing, so the count stays 1.
    controller.shutDown();
    EXPECT_EQ(state.shutDowns, 1);
}

} // namespace

namespace {

// "[e,e,…]" of `count` elements.
std::string arrayOf(const std::string& element, int64_t count)
{
    // Joins the elements with commas, so arrayOf("{}", 3) gives "[{},{},{}]"; a count of 0 gives
    // "[]".
    std::string text = "[";
    // Room for each element with a comma and for the two brackets, so that the long texts grow
    // without being copied again. For three "{}" that is 3 * 3 + 2 = 11, one more than needed, as
    // the last element has no comma.
    text.reserve(static_cast<size_t>(count) * (element.size() + 1) + 2);
    for (int64_t index = 0; index < count; ++index) {
        if (index > 0)
            text += ',';
        text += element;
    }
    return text + "]";
}

} // namespace

// A document holding more slots, tracked parameters of one slot or MIDI notes
// than the program ever makes (ten million empty slots took 13 s and 2.75 GB
// and could not be saved again) is refused before any of it is built: the
// count is found even where the text breaks off right after it.
TEST_F(ProjectControllerTest, ADocumentOverACountIsRefusedWithTheReason)
{
    controller.installHooks(hooksOver(state));
    const QUrl take = writeDocument(QStringLiteral("Take.evosys"), 5);
    // A document that opens well comes first, so that the refusals below can be seen to leave it
    // in place.
    waitForTask(controller.open(take, false));

    // One more than allowed, the smallest count that must be refused.
    const std::string slotsOver = arrayOf("{}", ProjectFile::maxChainSlots + 1);
    const std::string trackedOver = arrayOf("{}", ProjectFile::maxTrackedParametersPerSlot + 1);
    // A third of the limit, rounded down. With the 1,048,576 the message names it is 349,525; two
    // such sequences and a last one of 349,527 hold 1,048,577 notes, one too many in all though
    // none is by itself.
    const int64_t someNotes = ProjectFile::maxMIDINotes / 3;
    // The most a slot may track, in as many slots as it takes to pass the total.
    std::string fullSlots;
    // The <= adds one slot more than the total allows. With the limits the messages name, 131,072
    // / 4,096 is 32, so 33 full slots hold 135,168 parameters. No slot is over its own limit and
    // 33 slots are far from too many, so the total must be what is refused.
    for (int64_t slot = 0; slot <= ProjectFile::maxTrackedParameters / ProjectFile::maxTrackedParametersPerSlot; ++slot)
        fullSlots += std::string(slot > 0 ? "," : "") + "{\"trackedParameters\": "
            + arrayOf("{}", ProjectFile::maxTrackedParametersPerSlot) + "}";
    // The same amount under the key "entries", which the starting point's slots use.
    std::string fullPointSlots;
    for (int64_t slot = 0; slot <= ProjectFile::maxTrackedParameters / ProjectFile::maxTrackedParametersPerSlot; ++slot)
        fullPointSlots += std::string(slot > 0 ? "," : "") + "{\"entries\": "
            + arrayOf("{}", ProjectFile::maxTrackedParametersPerSlot) + "}";
    // The expected texts spell the limits out, while the inputs are made from ProjectFile's
    // constants, so a changed limit has to be changed here too.
    const QString chain = QStringLiteral("The file couldn't be opened because its chain has more than 1,024 slots.");
    const QString tracked
        = QStringLiteral("The file couldn't be opened because one of its slots tracks more than 4,096 parameters.");
    const QString inAll
        = QStringLiteral("The file couldn't be opened because its slots track more than 131,072 parameters in all.");
    const QString notes
        = QStringLiteral("The file couldn't be opened because it holds more than 1,048,576 MIDI notes.");
    // The same limits reached through the different places of a document that hold slots,
    // parameters or notes, each with the reason the user must read. Apart from the oversized array
    // the texts hold next to nothing, so no other rule refuses them first.
    const struct {
        const char* name;
        std::string text;
        QString reason;
    } cases[] = {
        { "a chain", R"({"effectChain": {"plugins": )" + slotsOver + "}}", chain },
        { "a chain, the text cut short after it", R"({"effectChain": {"plugins": )" + slotsOver.substr(0, slotsOver.size() - 1),
            chain },
        { "the starting point's chain", R"({"startingPoint": {"chain": )" + slotsOver + "}}", chain },
        { "the chain's built-in modules", R"({"effectChain": {"modules": )" + slotsOver + "}}", chain },
        { "a chain slot's parameters", R"({"effectChain": {"plugins": [{}, {"trackedParameters": )" + trackedOver + "}]}}",
            tracked },
        { "the instrument's parameters", R"({"source": {"instrument": {"trackedParameters": )" + trackedOver + "}}}",
            tracked },
        { "the sampler pitch slot's parameters",
            R"({"source": {"samplerPitch": {"trackedParameters": )" + trackedOver + "}}}", tracked },
        { "a starting-point slot's entries", R"({"startingPoint": {"chain": [{"entries": )" + trackedOver + "}]}}",
            tracked },
        { "the starting point's instrument entries",
            R"({"startingPoint": {"instrument": {"slot": {"entries": )" + trackedOver + "}}}}", tracked },
        { "the parameters of all slots together", R"({"effectChain": {"plugins": [)" + fullSlots + "]}}", inAll },
        { "the starting point's entries together", R"({"startingPoint": {"chain": [)" + fullPointSlots + "]}}", inAll },
        { "notes of three sequences together",
            R"({"source": {"instrument": {"midiSequence": {"notes": )" + arrayOf("{}", someNotes)
                + R"(}}, "samplerPitch": {"midiSequence": {"notes": )" + arrayOf("{}", someNotes)
                + R"(}}}, "effectChain": {"plugins": [{"midiSequence": {"notes": )"
                + arrayOf("{}", ProjectFile::maxMIDINotes - 2 * someNotes + 1) + "}}]}}",
            notes },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case, so that the alert's message stays the same and only the reason
        // differs.
        QFile file(folder.filePath(QStringLiteral("Absurd.evosys")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text.data(), static_cast<qint64>(c.text.size()));
        // Closed before the open so that the whole text is on the disk when it is read.
        file.close();
        RecordingAlertPresenter alerts;
        waitForTask(controller.open(urlOf(QStringLiteral("Absurd.evosys")), false));
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("Could not open Absurd.evosys"));
        EXPECT_EQ(alerts.alerts[0].informativeText, c.reason);
        EXPECT_EQ(controller.currentURL(), take);
        // Still Take's one restore: the refusal comes while the file is read, before the restore
        // hook is reached.
        EXPECT_EQ(state.restores, 1);
    }
}

// A handed-over document whose open fails is told in the window as any File
// command's failure is (it went to standard error only), and later hand-overs
// still open.
TEST_F(ProjectControllerTest, AFailedHandOverIsToldAndTheNextOneOpens)
{
    ProjectController::Hooks hooks = hooksOver(state);
    QStringList told;
    // Receives what was being done and why it failed, for failures with no caller to tell. The
    // list is captured by reference and declared after the hooks, but before the controller first
    // calls them.
    hooks.tellFailure = [&told](const QString& doing, const QString& reason) { told.append(doing + ": " + reason); };
    controller.installHooks(std::move(hooks));
    // The document itself is good; it is the restore that throws, so the read's "Could not open"
    // alert does not apply.
    state.restoreFails = true;
    controller.openFromSystem(writeDocument(QStringLiteral("First.evosys"), 1));
    // openFromSystem returns no task to wait for, so the failure is awaited through the hook.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList { QStringLiteral("opening a handed-over document: The restore failed.") });

    // The same controller and hooks go on, which shows that the failed open did not leave the
    // hand-overs blocked.
    state.restoreFails = false;
    controller.openFromSystem(writeDocument(QStringLiteral("Second.evosys"), 2));
    // 1 and not 2, since the failed restore threw before it was counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.restores == 1; }));
    EXPECT_EQ(state.counter, 2);
    EXPECT_EQ(controller.currentURL(), urlOf(QStringLiteral("Second.evosys")));
}
