/*
 * Lets code ask for a file or folder without building a panel itself. The choose functions pack
 * their arguments into a request and pass it to whichever dialogs are installed. The QFileDialog
 * implementation picks a starting folder, builds the panel, runs it in a nested event loop and
 * stores the folder of an accepted choice for later panels. A save over an existing file loops
 * back to a new panel until the user agrees to replace, picks another name or cancels.
 */
#include "app/services/FileDialogs.h"

#include "core/AlertPresenter.h"
#include "core/PreferenceStore.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Returns a reference to the one shared pointer, so that install can assign through it. The
// pointer owns nothing.
FileDialogs*& installedDialogs()
{
    static FileDialogs* dialogs = nullptr;
    return dialogs;
}

std::optional<QString> runInstalled(const FileDialogRequest& request)
{
    FileDialogs* dialogs = FileDialogs::installed();
    return dialogs ? dialogs->run(request) : std::nullopt;
}

// "evosys" from "Tidewhelk Documents (*.evosys)"; empty when the first filter
// names no plain extension.
QString firstExtension(const QStringList& nameFilters)
{
    // Finds the first "*.name" in the first filter only: "Audio (*.wav *.aif)" gives "wav", while
    // "All files (*)" or an empty list gives an empty string.
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9_]+)\b)"));
    const QRegularExpressionMatch match = pattern.match(nameFilters.value(0));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool confirmReplace(const QFileInfo& file)
{
    const Alert question { Alert::Style::warning,
        QStringLiteral("\u201C%1\u201D already exists. Do you want to replace it?").arg(file.fileName()),
        QStringLiteral("A file with the same name already exists in \u201C%1\u201D. Replacing it will overwrite "
                       "its current contents.")
            .arg(QDir::toNativeSeparators(file.absolutePath())),
        { QStringLiteral("Cancel"), QStringLiteral("Replace") }, std::nullopt };
    // Button 1 is "Replace". Any other answer, including one that stands for no button, counts as
    // declining, so a file is replaced only on an explicit yes.
    return runAlert(question) == 1;
}

} // namespace

FileDialogs* FileDialogs::installed()
{
    return installedDialogs();
}

void FileDialogs::install(FileDialogs* dialogs)
{
    installedDialogs() = dialogs;
}

std::optional<QString> runFileDialog(const FileDialogRequest& request)
{
    return runInstalled(request);
}

std::optional<QString> chooseFileToOpen(const QString& title, const QString& folder, const QStringList& nameFilters,
    const QString& prompt)
{
    return runInstalled({ FileDialogRequest::Kind::open, title, folder, {}, nameFilters, prompt });
}

std::optional<QString> chooseFileToSave(const QString& title, const QString& folder, const QString& proposedName,
    const QStringList& nameFilters, const QString& prompt)
{
    return runInstalled({ FileDialogRequest::Kind::save, title, folder, proposedName, nameFilters, prompt });
}

std::optional<QString> chooseFolder(const QString& title, const QString& folder, const QString& prompt)
{
    return runInstalled({ FileDialogRequest::Kind::folder, title, folder, {}, {}, prompt });
}

QString SystemFileDialogs::startingFolder(const FileDialogRequest& request)
{
    // A folder named by the request is used as given; only the stored one is checked.
    if (!request.folder.isEmpty())
        return request.folder;
    // The stored value may have another type, or name a folder since deleted or unmounted. Either
    // case falls through to the home folder.
    const std::optional<nlohmann::json> stored = PreferenceStore::shared().value(lastFolderKey);
    if (stored && stored->is_string()) {
        const QString folder = QString::fromStdString(stored->get<std::string>());
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void SystemFileDialogs::rememberFolder(const FileDialogRequest& request, const QString& chosen)
{
    if (!request.remembersFolder || chosen.isEmpty())
        return;
    const QFileInfo file(chosen);
    // Choosing the file "/music/a.wav" stores "/music"; choosing the folder "/music/takes" stores
    // that folder itself, not its parent.
    const QString folder = request.kind == FileDialogRequest::Kind::folder ? file.absoluteFilePath() : file.absolutePath();
    PreferenceStore::shared().setValue(lastFolderKey, folder.toStdString());
}

std::unique_ptr<QFileDialog> SystemFileDialogs::makeDialog(const FileDialogRequest& request, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, startingFolder(request));
    switch (request.kind) {
    case FileDialogRequest::Kind::open:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Kind::save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // The replace question is ours, in plain text and the theme's fonts.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        // Completes a name typed without an extension before run looks for an existing file:
        // "song" becomes "song.evosys", and that is the path checked and returned. An empty suffix
        // adds nothing.
        dialog->setDefaultSuffix(firstExtension(request.nameFilters));
        break;
    case FileDialogRequest::Kind::folder:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
        break;
    }
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    // Comes after the switch so that a prompt replaces the "Choose" set for folders.
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (request.kind == FileDialogRequest::Kind::save && !request.proposedName.isEmpty())
        dialog->selectFile(request.proposedName);
    return dialog;
}

std::optional<QString> SystemFileDialogs::run(const FileDialogRequest& request)
{
    // A copy, because a declined replacement changes the folder and name for the next round while
    // the caller's request stays as it was.
    FileDialogRequest shown = request;
    for (;;) {
        std::unique_ptr<QFileDialog> dialog = makeDialog(shown, QApplication::activeWindow());
        // The active window is the dialog's parent and deletes it when destroyed, which can happen
        // inside exec. The guard turns null then; the dialog must not be touched before it is
        // tested.
        const QPointer<QFileDialog> guard(dialog.get());
        const int result = dialog->exec();
        // The unique_ptr gives up its pointer without deleting, since the dialog is already
        // destroyed and a second delete would be undefined behaviour.
        if (!guard) { // its parent window went away while it ran, and took it along
            (void)dialog.release();
            return std::nullopt;
        }
        const QStringList chosen = dialog->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty())
            return std::nullopt;
        const QFileInfo file(chosen.first());
        // The order matters: the replace question is reached only for a save whose file exists. An
        // open or folder choice is accepted straight away.
        if (request.kind != FileDialogRequest::Kind::save || !file.exists() || confirmReplace(file)) {
            rememberFolder(request, file.absoluteFilePath());
            return file.absoluteFilePath();
        }
        // Declining to replace "/music/mix.evosys" reopens the panel in "/music" with "mix.evosys"
        // filled in. The folder is not stored for later panels, as nothing was accepted.
        shown.folder = file.absolutePath();
        shown.proposedName = file.fileName();
    }
}
