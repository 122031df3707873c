#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

// One open, save or folder panel to show.
struct FileDialogRequest {
    enum class Kind { open, save, folder };

    Kind kind = Kind::open;
    QString title;
    // The folder shown first; empty for the dialog's own choice.
    QString folder;
    // save: the file name filled in.
    QString proposedName;
    // open and save: filters as Qt spells them, "Tidewhelk Documents (*.evosys)";
    // a save adds the first filter's extension to a name typed without one.
    QStringList nameFilters;
    // The accept button's title; empty for the panel's own ("Choose" for a
    // folder).
    QString prompt = {};
    // Whether the folder of the choice becomes the one the next panel without
    // a folder of its own starts in. Panels that keep a folder of their own
    // (preset exports) leave it alone.
    bool remembersFolder = true;

    bool operator==(const FileDialogRequest&) const = default;
};

// Shows open, save and folder panels on behalf of code that should not build
// them itself. The application installs the QFileDialog one; tests install a
// scripted one. Main thread only.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // The chosen file or folder, or nothing when cancelled. A save returns a
    // path whose file either does not exist or that the user agreed to replace.
    virtual std::optional<QString> run(const FileDialogRequest& request) = 0;

    // The installed dialogs, or none.
    static FileDialogs* installed();
    // Installs `dialogs` (none removes them); the caller keeps them alive while
    // they are installed.
    static void install(FileDialogs* dialogs);
};

// Through the installed dialogs; nothing (as if cancelled) without any.
std::optional<QString> runFileDialog(const FileDialogRequest& request);
std::optional<QString> chooseFileToOpen(const QString& title, const QString& folder, const QStringList& nameFilters,
    const QString& prompt = {});
std::optional<QString> chooseFileToSave(const QString& title, const QString& folder, const QString& proposedName,
    const QStringList& nameFilters, const QString& prompt = {});
// The folder panel's accept button reads `prompt`, "Choose" when empty.
std::optional<QString> chooseFolder(const QString& title, const QString& folder, const QString& prompt = {});

// Panels built on QFileDialog. A panel without a folder starts in the folder
// of the last choice made in one (stored as "lastFileDialogFolder"), else in
// the home folder. A save whose file exists asks through the installed
// AlertPresenter whether to replace it ("Cancel" first and default);
// declining shows the panel again.
class SystemFileDialogs final : public FileDialogs {
public:
    static constexpr const char* lastFolderKey = "lastFileDialogFolder";

    std::optional<QString> run(const FileDialogRequest& request) override;

    // The folder the panel of `request` starts in.
    static QString startingFolder(const FileDialogRequest& request);
    // Notes the folder of `chosen` (the chosen folder itself for a folder
    // panel) for the panels to come, unless the request keeps its own.
    static void rememberFolder(const FileDialogRequest& request, const QString& chosen);

    // The dialog of `request`, set up and not yet shown.
    static std::unique_ptr<QFileDialog> makeDialog(const FileDialogRequest& request, QWidget* parent = nullptr);
};
