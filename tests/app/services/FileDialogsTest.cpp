/*
 * Checks file panels from the request to the answer: how a request sets up a dialog, what a
 * running dialog gives back, and how the free choose functions pass requests on. A running dialog
 * blocks its caller, so a timer-driven helper made beforehand finds the modal dialog and plays the
 * next prepared step on it. Questions about replacing a file go to a recording presenter with
 * prepared button numbers. One test also follows the remembered start folder through a preference
 * store.
 */
#include "app/services/FileDialogs.h"
#include "core/PreferenceStore.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>

namespace {

// The pattern in the parentheses matters as well as the label: the extension a save panel adds,
// evosys, is expected to match it.
const QStringList documents { QStringLiteral("Tidewhelk Documents (*.evosys)") };

// A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop the test as well.
void makeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

// Answers every file dialog that runs, in turn, with the next step; a dialog
// beyond the steps is cancelled. Counts the dialogs it saw.
class DialogDriver : public QObject {
public:
    // Must be made before the dialog runs, since run returns only after the dialog has been
    // answered from inside its event loop.
    explicit DialogDriver(std::deque<std::function<void(QFileDialog&)>> steps)
        : steps_(std::move(steps))
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A dialog can still be the active modal widget on later ticks; without this check it
            // would use up the steps meant for its successors.
            if (!dialog || dialog == last_)
                return;
            last_ = dialog;
            ++shown;
            if (steps_.empty()) {
                dialog->reject();
                return;
            }
            // Taken off the queue before it runs, so the queue already stands at the next step
            // should the timer tick again meanwhile.
            const auto step = std::move(steps_.front());
            steps_.pop_front();
            step(*dialog);
        });
        // An interval of zero fires each time the event loop has handled its waiting events,
        // including the loop of a modal dialog.
        poll_.start(0);
    }

    // Counts panels, not questions: a panel shown again after a declined replacement adds one
    // more.
    int shown = 0;

private:
    std::deque<std::function<void(QFileDialog&)>> steps_;
    QTimer poll_;
    QPointer<QFileDialog> last_; // a dialog's successor may take its address
};

// As the accept button does: QFileDialog checks the typed name first.
void acceptAsIs(QFileDialog& dialog)
{
    // accept is protected in QFileDialog but public in QDialog; being virtual, the call through
    // the base still reaches QFileDialog's own version.
    static_cast<QDialog&>(dialog).accept();
}

// Looks at dialogs that are built but never run, so no driver is needed here.
TEST(FileDialogs, eachKindOfPanelIsSetUp)
{
    const QTemporaryDir folder;
    const auto open = SystemFileDialogs::makeDialog(
        { FileDialogRequest::Kind::open, QStringLiteral("Open"), folder.path(), {}, documents });
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->nameFilters(), documents);
    EXPECT_EQ(open->windowTitle(), QStringLiteral("Open"));
    // Compared as QDir rather than as text, so two spellings of the same folder count as equal.
    EXPECT_EQ(QDir(open->directory()), QDir(folder.path()));

    const auto save = SystemFileDialogs::makeDialog({ FileDialogRequest::Kind::save, QStringLiteral("Save"),
        folder.path(), QStringLiteral("Take 1.evosys"), documents, QStringLiteral("Export") });
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->labelText(QFileDialog::Accept), QStringLiteral("Export"));
    // Qt's own overwrite question is off; the question comes through the alert presenter instead,
    // where the save test below can count it.
    EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(save->defaultSuffix(), QStringLiteral("evosys"));
    // Reads the name field of Qt's own dialog by its object name, which a native panel would not
    // offer.
    EXPECT_EQ(save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("Take 1.evosys"));

    const auto folderPanel = SystemFileDialogs::makeDialog(
        { FileDialogRequest::Kind::folder, QStringLiteral("Output Folder"), folder.path(), {}, {} });
    EXPECT_EQ(folderPanel->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(folderPanel->testOption(QFileDialog::ShowDirsOnly));
    // The label a folder panel gets when the request names none; the next panel shows that a given
    // label wins.
    EXPECT_EQ(folderPanel->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
    const auto addPanel = SystemFileDialogs::makeDialog(
        { FileDialogRequest::Kind::folder, QStringLiteral("Add"), folder.path(), {}, {}, QStringLiteral("Add") });
    EXPECT_EQ(addPanel->labelText(QFileDialog::Accept), QStringLiteral("Add"));
}

// A real save panel: a new name gets the documents' extension; an existing file
// is replaced only after the user agrees, and declining shows the panel again.
TEST(FileDialogs, saveAsksBeforeReplacingAFile)
{
    const QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("Take.evosys"));
    ASSERT_NO_FATAL_FAILURE(makeFile(existing));
    SystemFileDialogs dialogs;

    {
        DialogDriver driver({ acceptAsIs });
        RecordingAlertPresenter alerts;
        EXPECT_EQ(dialogs.run({ FileDialogRequest::Kind::save, QStringLiteral("Save"), folder.path(),
                      QStringLiteral("New Take"), documents }),
            folder.filePath(QStringLiteral("New Take.evosys")));
        EXPECT_TRUE(alerts.alerts.empty());
    }
    {
        // Cancel the question, then agree the second time.
        DialogDriver driver({ acceptAsIs, acceptAsIs });
        // Answers are button positions: 0 is Cancel and 1 is Replace. The first accept is
        // declined, the panel comes back, and the second accept is agreed to, hence two panels and
        // two questions.
        RecordingAlertPresenter alerts({ 0, 1 });
        EXPECT_EQ(dialogs.run({ FileDialogRequest::Kind::save, QStringLiteral("Save"), folder.path(),
                      QStringLiteral("Take.evosys"), documents }),
            existing);
        EXPECT_EQ(driver.shown, 2);
        ASSERT_EQ(alerts.alerts.size(), 2u);
        EXPECT_EQ(alerts.alerts[0].message,
            QStringLiteral("\u201CTake.evosys\u201D already exists. Do you want to replace it?"));
        EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { QStringLiteral("Cancel"), QStringLiteral("Replace") }));
    }
    {
        // Declined, then the panel cancelled: nothing.
        DialogDriver driver({ acceptAsIs });
        // Only one step and one answer: after Cancel the panel comes back, the driver has no step
        // left and rejects it, so two panels are shown and no path is given.
        RecordingAlertPresenter alerts({ 0 });
        EXPECT_EQ(dialogs.run({ FileDialogRequest::Kind::save, QStringLiteral("Save"), folder.path(),
                      QStringLiteral("Take.evosys"), documents }),
            std::nullopt);
        EXPECT_EQ(driver.shown, 2);
    }
}

TEST(FileDialogs, openAndFolderPanelsGiveTheChoiceOrNothing)
{
    const QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("Take.evosys"));
    ASSERT_NO_FATAL_FAILURE(makeFile(document));
    SystemFileDialogs dialogs;
    const FileDialogRequest open { FileDialogRequest::Kind::open, QStringLiteral("Open"), folder.path(), {}, documents };
    {
        DialogDriver driver({ [&document](QFileDialog& dialog) {
            dialog.selectFile(document);
            acceptAsIs(dialog);
        } });
        EXPECT_EQ(dialogs.run(open), document);
    }
    {
        DialogDriver driver({ [](QFileDialog& dialog) { dialog.reject(); } });
        EXPECT_EQ(dialogs.run(open), std::nullopt);
    }
    {
        // Accepted with nothing selected, a folder panel gives the folder it stands in.
        DialogDriver driver({ acceptAsIs });
        EXPECT_EQ(dialogs.run({ FileDialogRequest::Kind::folder, QStringLiteral("Output Folder"), folder.path(), {}, {} }),
            QDir(folder.path()).absolutePath());
    }
}

// Panels without a folder of their own start where the user last chose
// something, else at home; never in the process's working folder.
TEST(FileDialogs, aPanelWithoutAFolderStartsInTheFolderLastUsed)
{
    // The first check expects the home folder, so no last folder may be remembered when the test
    // starts.
    ScopedPreferenceStore preferences;
    const QTemporaryDir working;
    const QTemporaryDir songs;
    const QTemporaryDir presets;
    const QString document = songs.filePath(QStringLiteral("Song.evosys"));
    ASSERT_NO_FATAL_FAILURE(makeFile(document));
    // Makes the working folder differ from both home and the songs folder, so a panel that wrongly
    // started there would be noticed.
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    const FileDialogRequest open { FileDialogRequest::Kind::open, QStringLiteral("Open"), {}, {}, documents };
    // makeDialog sets up a panel without running it, which lets the start folder be read at any
    // point without changing what is remembered.
    EXPECT_EQ(QDir(SystemFileDialogs::makeDialog(open)->directory()), QDir::home());

    SystemFileDialogs dialogs;
    {
        DialogDriver driver({ [&document](QFileDialog& dialog) {
            dialog.selectFile(document);
            acceptAsIs(dialog);
        } });
        EXPECT_EQ(dialogs.run(open), document);
    }
    // What is remembered is the folder that holds the chosen file, and the save panel below starts
    // from the same memory as the open panel.
    EXPECT_EQ(QDir(SystemFileDialogs::makeDialog(open)->directory()), QDir(songs.path()));
    const FileDialogRequest save { FileDialogRequest::Kind::save, QStringLiteral("Save"), {}, QStringLiteral("Take"), documents };
    EXPECT_EQ(QDir(SystemFileDialogs::makeDialog(save)->directory()), QDir(songs.path()));

    // A panel with a folder of its own starts there; one that keeps its own
    // folder leaves the shared one alone.
    FileDialogRequest preset { FileDialogRequest::Kind::save, QStringLiteral("Export"), presets.path(),
        QStringLiteral("Bright"), { QStringLiteral("Preset (*.vstpreset)") } };
    // Without this, saving the preset would make the presets folder the last one used, and the
    // check after the run would no longer find the songs folder.
    preset.remembersFolder = false;
    EXPECT_EQ(QDir(SystemFileDialogs::makeDialog(preset)->directory()), QDir(presets.path()));
    {
        DialogDriver driver({ acceptAsIs });
        EXPECT_EQ(dialogs.run(preset), presets.filePath(QStringLiteral("Bright.vstpreset")));
    }
    EXPECT_EQ(QDir(SystemFileDialogs::makeDialog(open)->directory()), QDir(songs.path()));

    // A chosen folder is itself the folder last used; a folder that went away is not.
    {
        DialogDriver driver({ acceptAsIs });
        // Checks only that a choice was made; which folder it was shows in the next panel's start.
        EXPECT_TRUE(dialogs.run({ FileDialogRequest::Kind::folder, QStringLiteral("Output Folder"), presets.path(), {}, {} }));
    }
    EXPECT_EQ(QDir(SystemFileDialogs::makeDialog(open)->directory()), QDir(presets.path()));
    // Stores a path that was never created: a remembered folder that does not exist must lead
    // home, not to a broken start folder.
    preferences.store().setValue(SystemFileDialogs::lastFolderKey, songs.filePath(QStringLiteral("gone")).toStdString());
    EXPECT_EQ(QDir(SystemFileDialogs::makeDialog(open)->directory()), QDir::home());
    // Leaves the temporary working folder before it is removed at the end of the test, so the
    // process does not stay in a folder that is gone.
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
}

TEST(FileDialogs, requestsGoToTheInstalledDialogs)
{
    // Comes before the scripted dialogs are made, so this request gives no choice and is absent
    // from the list compared at the end.
    EXPECT_EQ(chooseFolder(QStringLiteral("Output Folder"), QDir::homePath()), std::nullopt);
    // Answers are handed out in order: the save request gets the path and the open request gets
    // nothing, as if cancelled.
    ScriptedFileDialogs scripted({ QStringLiteral("/tmp/a.evosys"), std::nullopt });
    EXPECT_EQ(chooseFileToSave(QStringLiteral("Save"), QStringLiteral("/tmp"), QStringLiteral("a.evosys"), documents),
        QStringLiteral("/tmp/a.evosys"));
    EXPECT_EQ(chooseFileToOpen(QStringLiteral("Open"), QStringLiteral("/tmp"), documents), std::nullopt);
    EXPECT_EQ(scripted.requests,
        (std::vector<FileDialogRequest> {
            { FileDialogRequest::Kind::save, QStringLiteral("Save"), QStringLiteral("/tmp"), QStringLiteral("a.evosys"),
                documents },
            { FileDialogRequest::Kind::open, QStringLiteral("Open"), QStringLiteral("/tmp"), {}, documents } }));
}

} // namespace
