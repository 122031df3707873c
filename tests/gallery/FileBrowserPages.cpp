// Gallery pages of the file browser, each picture from a real main window in
// browser mode: no tabs; two tabs and a listing with the selection focused and
// unfocused; a long name cut in the middle in the narrowest window; a sound
// row's menu; and the whole window.

#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "ui/layout/LockablePanel.h"
#include "ui/source/FileBrowserView.h"
#include "ui/source/SourcePanelView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

namespace FileBrowserPages {

// Shared because the file made in the library and the path selected for the narrow picture must
// have exactly the same name.
const QString longName
    = QStringLiteral("A field recording of the harbour at dawn with gulls and distant engines, take 3.wav");

// A window in browser mode over nothing, or over a made-up sound library.
class BrowserWindow : public QWidget {
public:
    // Clears the tabs, fills the library if asked, and only then switches to browser mode and
    // shows the window, so the pages start from a known set of tabs. What they select or focus is
    // set afterwards.
    BrowserWindow(GalleryContext& context, QSize size, bool withLibrary)
        : holder(new WindowHolder(context))
        , window(holder->window)
    {
        holder->setParent(this);
        FileBrowserModel& browser = window->state().sourcePanel().browser();
        // Ends only because each removal shortens the list, so it copes with however many tabs the
        // window opened with.
        while (!browser.tabs().empty())
            browser.removeTab(browser.tabs().front());
        if (withLibrary) {
            const QDir root(library.path());
            // mkpath also makes missing parents, so the first entry creates Library itself. The
            // folders must come before the files, since opening a file for writing does not create
            // its folder.
            for (const char* folder : { "Library/Kicks", "Library/Pads", "Library/Textures", "Field Recordings" })
                root.mkpath(QString::fromLatin1(folder));
            // Bass 2 and Bass 10 change places between a plain text sort and one by number, so the
            // picture tells which order the listing uses.
            for (const char* file : { "Glass Bell Chord.wav", "Bass 2.wav", "Bass 10.wav", "Choir Swell.aiff",
                     "Evening Session.evosys", "Rain on Tin.aif", "Sub Drop.wav", "notes.txt" })
                touch(root.filePath(QStringLiteral("Library/") + QString::fromLatin1(file)));
            touch(root.filePath(QStringLiteral("Library/") + longName));
            browser.addTab(root.filePath(QStringLiteral("Field Recordings")));
            // Added after Field Recordings; the files the pages select all lie in this folder.
            browser.addTab(root.filePath(QStringLiteral("Library")));
        }
        window->state().sourcePanel().setSourceMode(SourceMode::browser);
        window->resize(size);
        holder->setFixedSize(size);
        setFixedSize(size);
        window->show();
        QApplication::processEvents();
    }

    // The cast gives null if the source panel holds anything other than a SourcePanelView, and the
    // result is used unchecked, so call this only while that view is the content.
    FileBrowserView& view() const
    {
        return qobject_cast<SourcePanelView*>(window->sourcePanel().content())->browser();
    }
    // Only builds the path and does not look whether anything is there. It serves folders as well:
    // "Kicks" gives Library/Kicks.
    QString file(const QString& name) const { return QDir(library.path()).filePath(QStringLiteral("Library/") + name); }

    // Must stay declared before `window`, whose initialiser reads through it; members are
    // initialised in the order of declaration.
    WindowHolder* holder;
    MainWindow* window;

    // Lets pending events run first, so that a selection or focus set just before the call can
    // reach the views. The label has no parent, and the caller has to place it in a layout.
    QLabel* picture(bool wholeWindow = false) const
    {
        QApplication::processEvents();
        auto* label = new QLabel;
        label->setPixmap(wholeWindow ? window->grab() : window->sourcePanel().grab());
        return label;
    }

private:
    // Opening for writing creates an empty file, and QFile closes it when it goes out of scope.
    // The listing thus has names to show but no audio behind them.
    static void touch(const QString& path)
    {
        QFile file(path);
        (void)file.open(QIODevice::WriteOnly);
    }

    // Each window has its own directory, removed from disk with this member, so a path from file()
    // is of use only while its window exists.
    QTemporaryDir library;
};

// The windows are locals and end with this function; what goes into the grid is pictures of them.
// Every picture must therefore be taken before returning.
std::unique_ptr<QWidget> makePanelPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    const QSize size(1280, 800);

    BrowserWindow empty(context, size, false);
    page.grid->addWidget(galleryCaption(QStringLiteral("No tabs: the hint, Up dimmed")), 0, 0);
    page.grid->addWidget(empty.picture(), 1, 0, Qt::AlignTop);

    BrowserWindow focused(context, size, true);
    focused.window->state().sourcePanel().browser().setSelection(focused.file(QStringLiteral("Bass 2.wav")));
    focused.window->state().keyboardFocus().setPanel(FocusedPanel::browser);
    page.grid->addWidget(galleryCaption(QStringLiteral("Two tabs, a sound selected, focused")), 0, 1);
    page.grid->addWidget(focused.picture(), 1, 1, Qt::AlignTop);

    // A new window has a library at another path, so the selection must be built with its own
    // file(), not with that of the window before.
    BrowserWindow unfocused(context, size, true);
    unfocused.window->state().sourcePanel().browser().setSelection(unfocused.file(QStringLiteral("Bass 2.wav")));
    unfocused.window->state().keyboardFocus().setPanel(FocusedPanel::renders);
    page.grid->addWidget(galleryCaption(QStringLiteral("The same, the renders focused")), 0, 2);
    page.grid->addWidget(unfocused.picture(), 1, 2, Qt::AlignTop);

    BrowserWindow narrow(context, MainWindow::minimumWindowSize, true);
    narrow.window->state().sourcePanel().browser().setSelection(narrow.file(longName));
    narrow.window->state().keyboardFocus().setPanel(FocusedPanel::browser);
    page.grid->addWidget(galleryCaption(QStringLiteral("Narrowest window: long names cut in the middle")), 0, 3);
    page.grid->addWidget(narrow.picture(), 1, 3, Qt::AlignTop);

    BrowserWindow menu(context, size, true);
    const QString sound = menu.file(QStringLiteral("Bass 10.wav"));
    menu.window->state().sourcePanel().browser().setSelection(sound);
    menu.window->state().keyboardFocus().setPanel(FocusedPanel::browser);
    // Filled directly for a given row, with no click or popup. The menu is a local too, so it is
    // grabbed further down while it still exists.
    QMenu rowMenu;
    menu.view().fillRowMenu(rowMenu, { sound, FileBrowserModel::Kind::audio });
    page.grid->addWidget(galleryCaption(QStringLiteral("A sound row's menu")), 2, 0);
    page.grid->addWidget(menu.picture(), 3, 0, Qt::AlignTop);
    page.grid->addWidget(galleryMenuPicture(rowMenu), 3, 1, Qt::AlignTop | Qt::AlignLeft);
    QMenu folderMenu;
    // The row is passed in rather than taken from the selection, which stays on Bass 10.wav.
    menu.view().fillRowMenu(folderMenu, { menu.file(QStringLiteral("Kicks")), FileBrowserModel::Kind::folder });
    page.grid->addWidget(galleryCaption(QStringLiteral("A folder row's menu")), 2, 2);
    page.grid->addWidget(galleryMenuPicture(folderMenu), 3, 2, Qt::AlignTop | Qt::AlignLeft);
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeWindowPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    BrowserWindow holder(context, QSize(1280, 800), true);
    holder.window->state().sourcePanel().browser().setSelection(holder.file(QStringLiteral("Glass Bell Chord.wav")));
    holder.window->state().keyboardFocus().setPanel(FocusedPanel::browser);
    page.grid->addWidget(galleryCaption(QStringLiteral("1280 × 800: the browser mounted in the source panel")), 0, 0);
    // `true` grabs the whole main window instead of the source panel alone.
    page.grid->addWidget(holder.picture(true), 1, 0);
    return std::move(page.page);
}

// Both pages are separate entries in the registry, so each comes out as a picture of its own.
const bool panelRegistered = registerGalleryPage(QStringLiteral("file-browser"), &makePanelPage);
const bool windowRegistered = registerGalleryPage(QStringLiteral("file-browser-window"), &makeWindowPage);

} // namespace FileBrowserPages
