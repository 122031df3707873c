/*
 * Exercises the file browser in the real main window over a temporary folder tree, checking the
 * list, tabs, menus and drags against the browser model behind them. SetUp builds the tree, clears
 * the tabs and shows the window; addTree() then opens the folder as a tab. Menus and drags can go
 * to callbacks that record what they are given, so a test is not held up by them. Row positions
 * follow the list's current scroll state, so they are computed anew after scrolling. TearDown lets
 * background work finish before the base fixture goes.
 */
#include "app/export/InternalDrag.h"
#include "core/RenderThreadPool.h"
#include "engine/AudioFileExport.h"
#include "support/RecordingRevealService.h"
#include "support/ScriptedFileDialogs.h"
#include "support/TestSignals.h"
#include "ui/layout/LockablePanel.h"
#include "ui/main/MainWindowTestSupport.h"
#include "ui/source/FileBrowserRows.h"
#include "ui/source/FileBrowserView.h"
#include "ui/source/SourceDrop.h"
#include "ui/source/SourcePanelView.h"

#include <QAbstractButton>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <ostream>

// Readable failures: paths as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Entry = FileBrowserModel::Entry;
using Kind = FileBrowserModel::Kind;

// The real window with the source panel in browser mode over one tab: a
// folder of 40 sub-folders, sounds, a document, a hidden sound and a text
// file, in a window small enough that the listing scrolls.
class FileBrowserViewTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Names sort as a person reads them, numbers by value.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        MainWindowFixture::SetUp();
        auto* panel = qobject_cast<SourcePanelView*>(window->sourcePanel().content());
        ASSERT_NE(panel, nullptr);
        view = &panel->browser();
        // Stands in for showing the menu. It keeps the titles and the selection as they are at
        // that moment, then lets menuChoice trigger an action; with no choice set, the menu is
        // only recorded.
        view->setMenuRunner([this](QMenu& menu, const QPoint&) {
            menuTitles.clear();
            for (QAction* action : menu.actions())
                menuTitles << action->text();
            selectionAtMenu = browser().selection();
            if (menuChoice)
                menuChoice(menu);
        });

        tree = temporary.filePath("Sounds");
        // Pads to two digits, f01 to f40. With the four files that are listed this makes 44 rows.
        for (int folder = 1; folder <= 40; ++folder)
            ASSERT_TRUE(QDir().mkpath(QDir(tree).filePath(QStringLiteral("f%1").arg(folder, 2, 10, QLatin1Char('0')))));
        // Only a2.wav has sound in it, because one test loads it into the sampler. The others are
        // empty files, which is enough for a listing that goes by their names.
        ASSERT_NO_FATAL_FAILURE(writeSound(QDir(tree).filePath("a2.wav")));
        for (const char* name : { "a10.wav", "B.AIFF", "x.evosys", ".hidden.wav", "notes.txt" }) {
            QFile file(QDir(tree).filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Drops tabs that are already there, so each test starts with none and adds its own.
        while (!browser().tabs().empty())
            browser().removeTab(browser().tabs().front());

        state().sourcePanel().setSourceMode(SourceMode::browser);
        window->resize(1280, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // First the pool's workers end, then the events queued for this thread are delivered, and
        // only then does the base class tear down what those events may refer to.
        RenderThreadPool::shared().waitForDone();
        QCoreApplication::processEvents();
        MainWindowFixture::TearDown();
    }

    FileBrowserModel& browser() const { return state().sourcePanel().browser(); }
    QString at(const QString& name) const { return QDir(tree).filePath(name); }

    // exportRender() returns the path it wrote, which need not be the one asked for, so the file
    // is renamed when they differ. An ASSERT here leaves only this function; the caller wraps it
    // in ASSERT_NO_FATAL_FAILURE to stop as well.
    static void writeSound(const QString& path)
    {
        SoundItem tone;
        tone.plainTitle = QFileInfo(path).completeBaseName();
        tone.rootTitle = tone.plainTitle;
        tone.buffer = TestSignals::sine(1, 4410, 44100, 220);
        const QString written
            = exportRender(tone, QFileInfo(path).absolutePath(), ExportFormat::wav, ExportBitDepth::sixteen, false);
        if (written != path) {
            ASSERT_TRUE(QFile::rename(written, path));
        }
    }

    FileBrowserList& list() const { return view->entryList(); }
    QWidget* viewport() const { return list().viewport(); }
    const FileBrowserEntryModel& rows() const { return *static_cast<FileBrowserEntryModel*>(list().model()); }

    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < rows().rowCount(); ++row)
            names << rows().data(rows().index(row), Qt::DisplayRole).toString();
        return names;
    }

    // visualRect() is relative to the viewport and moves with scrolling, so a point taken before a
    // scroll is stale after it. A path without a row gives -1 and fails the test.
    QPoint rowPoint(const QString& path) const
    {
        const int row = rows().rowOf(path);
        EXPECT_GE(row, 0) << path.toStdString();
        return list().visualRect(rows().index(row)).center();
    }

    QPoint tabPoint(int row) const
    {
        return view->tabList().visualRect(view->tabList().model()->index(row, 0)).center();
    }

    // The row's whole height is inside the visible part of the list.
    bool isRowVisible(const QString& path) const
    {
        // QRect's bottom() is the last pixel row inside the rectangle, so equal bottoms still mean
        // wholly visible.
        const QRect rect = list().visualRect(rows().index(rows().rowOf(path)));
        return rect.top() >= 0 && rect.bottom() <= viewport()->rect().bottom();
    }

    // A right click where the window's event filter and the list both see it.
    void rightClick(QWidget* widget, const QPoint& point)
    {
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, widget->mapTo(window.get(), point));
    }

    // Delivers one mouse event to the widget at once. `button` is the one that caused the event
    // and `buttons` those held after it, so a move has NoButton with the left one held, and a
    // release has it the other way round.
    static void send(QWidget* target, QEvent::Type type, const QPoint& point, Qt::MouseButton button,
        Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, {});
        QApplication::sendEvent(target, &event);
    }

    void addTree()
    {
        browser().addTab(tree);
        QCoreApplication::processEvents();
    }

    FileBrowserView* view = nullptr;
    QString tree;
    QStringList menuTitles;
    // What was selected when the menu came up, to tell selecting before the menu from selecting
    // after it.
    std::optional<QString> selectionAtMenu;
    // Stays set for later menus until a test replaces it.
    std::function<void(QMenu&)> menuChoice;
};

TEST_F(FileBrowserViewTest, ShowsTheListingAndTheEmptyStates)
{
    EXPECT_EQ(view->hint(), FileBrowserView::noTabsHint);
    EXPECT_FALSE(view->upButton().isEnabled());
    EXPECT_EQ(rows().rowCount(), 0);

    addTree();
    EXPECT_EQ(view->hint(), QString());
    // a2 before a10 shows that numbers compare by value, and B after a shows that upper case does
    // not sort first. B.AIFF also shows that an upper-case extension counts.
    const QStringList expected = [] {
        QStringList names;
        for (int folder = 1; folder <= 40; ++folder)
            names << QStringLiteral("f%1").arg(folder, 2, 10, QLatin1Char('0'));
        return names << "a2.wav" << "a10.wav" << "B.AIFF" << "x.evosys";
    }();
    EXPECT_EQ(shownNames().join(','), expected.join(',')) << "folders first, numbers in order, hidden and other files left out";
    EXPECT_FALSE(view->upButton().isEnabled()) << "at the tab's root";

    // An empty folder, and files that arrive on disk show when the browser
    // is shown again.
    browser().openFolder(at("f01"));
    EXPECT_EQ(view->hint(), FileBrowserView::emptyFolderHint);
    EXPECT_TRUE(view->upButton().isEnabled());
    QFile arrived(at("f01/new.wav"));
    ASSERT_TRUE(arrived.open(QIODevice::WriteOnly));
    arrived.close();
    EXPECT_EQ(rows().rowCount(), 0) << "no watching of the disk";
    // Leaving browser mode and coming back lists the folder again, which is when the new file
    // appears.
    state().sourcePanel().setSourceMode(SourceMode::sample);
    state().sourcePanel().setSourceMode(SourceMode::browser);
    EXPECT_EQ(shownNames(), QStringList { "new.wav" });
    EXPECT_EQ(view->hint(), QString());
}

TEST_F(FileBrowserViewTest, TapsSelectAndDoubleTapsOpenThenUpRevealsTheFolderLeft)
{
    addTree();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowPoint(at("a2.wav")));
    EXPECT_EQ(browser().selection(), at("a2.wav"));
    EXPECT_EQ(state().keyboardFocus().panel(), FocusedPanel::browser) << "a press gives the browser the keys";

    // Folder paths are cleaned on both sides of a comparison, so a trailing slash or a doubled
    // separator makes no difference.
    const QString deep = QDir::cleanPath(at("f40"));
    ASSERT_TRUE(isRowVisible(deep)) << "a2.wav was revealed, f40 is just above it";
    list().verticalScrollBar()->setValue(0);
    ASSERT_FALSE(isRowVisible(deep)) << "the window must be small enough to scroll";
    list().scrollTo(rows().index(rows().rowOf(deep)));
    // Qt's double click counts as a press: press, release, double click, release.
    const QPoint folderPoint = rowPoint(deep);
    for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonDblClick }) {
        send(viewport(), type, folderPoint, Qt::LeftButton, Qt::LeftButton);
        send(viewport(), QEvent::MouseButtonRelease, folderPoint, Qt::LeftButton, Qt::NoButton);
    }
    EXPECT_EQ(QDir::cleanPath(*browser().folder()), deep);
    EXPECT_EQ(browser().selection(), std::nullopt);

    // The list is at the top before Up is pressed, so f40 is in view afterwards only if Up scrolls
    // to it.
    list().verticalScrollBar()->setValue(0);
    QTest::mouseClick(&view->upButton(), Qt::LeftButton);
    EXPECT_EQ(QDir::cleanPath(*browser().folder()), QDir::cleanPath(tree));
    ASSERT_TRUE(browser().selection());
    EXPECT_EQ(QDir::cleanPath(*browser().selection()), deep);
    EXPECT_TRUE(isRowVisible(*browser().selection())) << "scrolled to the folder left";
    const int scrolled = list().verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);

    // The least amount: the row ends at the bottom edge, and a row already in
    // view does not scroll at all.
    const QRect revealed = list().visualRect(rows().index(rows().rowOf(*browser().selection())));
    EXPECT_EQ(revealed.bottom(), viewport()->rect().bottom());
    // One row up from f40 is f39, which is in view already, so the scroll value stays.
    browser().moveSelection(-1);
    EXPECT_EQ(list().verticalScrollBar()->value(), scrolled);

    // A press that moves before its release is no tap.
    view->setDragRunner([](QDrag&) {});
    const QPoint start = rowPoint(at("a10.wav"));
    send(viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(viewport(), QEvent::MouseMove, start + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
    send(viewport(), QEvent::MouseButtonRelease, start + QPoint(0, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_NE(browser().selection(), at("a10.wav"));
}

TEST_F(FileBrowserViewTest, TabsAreAddedSelectedAndRemoved)
{
    const QString other = temporary.filePath("Other");
    const QString third = temporary.filePath("Third");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QDir().mkpath(third));
    // One answer for each click, in order: three folders, a cancel, and the first folder again.
    // The loop uses four of them; the fifth is for the click after it.
    ScriptedFileDialogs dialogs({ tree, other, third, std::nullopt, tree });
    for (int add = 0; add < 4; ++add)
        QTest::mouseClick(&view->addButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.requests.size(), 4u);
    EXPECT_EQ(dialogs.requests.front().kind, FileDialogRequest::Kind::folder);
    EXPECT_EQ(dialogs.requests.front().title, "Choose a folder to add as a tab");
    EXPECT_EQ(dialogs.requests.front().prompt, "Add");
    ASSERT_EQ(browser().tabs().size(), 3u) << "a cancelled panel adds nothing";
    EXPECT_EQ(browser().selectedTabID(), browser().tabs()[2].id);

    QTest::mouseClick(&view->addButton(), Qt::LeftButton);
    EXPECT_EQ(browser().tabs().size(), 3u) << "an existing folder is not added twice";
    EXPECT_EQ(browser().selectedTabID(), browser().tabs()[0].id) << "its tab is selected";

    QTest::mouseClick(view->tabList().viewport(), Qt::LeftButton, {}, tabPoint(1));
    EXPECT_EQ(browser().selectedTabID(), browser().tabs()[1].id);
    EXPECT_EQ(view->tabList().model()->index(1, 0).data(Qt::ToolTipRole), other) << "the path is the hover text";

    // A right click on a tab shows its menu and selects nothing.
    state().keyboardFocus().setPanel(FocusedPanel::renders);
    // Triggers the first item, the removal, in each menu opened from here on in this test.
    menuChoice = [](QMenu& menu) { menu.actions().front()->trigger(); };
    // Tab 1, "Other", is selected while tab 0 goes. "Other" moves to index 0 and stays selected,
    // so the selection follows the tab and not the index.
    rightClick(view->tabList().viewport(), tabPoint(0));
    EXPECT_EQ(menuTitles, QStringList { "Remove \"Sounds\"" });
    EXPECT_EQ(state().keyboardFocus().panel(), FocusedPanel::browser);
    ASSERT_EQ(browser().tabs().size(), 2u);
    EXPECT_EQ(browser().selectedTabID(), browser().tabs()[0].id) << "an unselected tab went; the selection stays";

    // Removing the selected tab: the one now at its index, else the last,
    // else the empty state.
    rightClick(view->tabList().viewport(), tabPoint(0));
    ASSERT_EQ(browser().tabs().size(), 1u);
    EXPECT_EQ(browser().tabs()[0].path, third);
    EXPECT_EQ(browser().selectedTabID(), browser().tabs()[0].id);
    rightClick(view->tabList().viewport(), tabPoint(0));
    EXPECT_TRUE(browser().tabs().empty());
    EXPECT_EQ(view->hint(), FileBrowserView::noTabsHint);

    ScriptedFileDialogs again({ other, third });
    QTest::mouseClick(&view->addButton(), Qt::LeftButton);
    QTest::mouseClick(&view->addButton(), Qt::LeftButton);
    ASSERT_EQ(browser().tabs().size(), 2u);
    // The selected tab is the last of two, so nothing takes its index when it goes and the
    // selection falls back to index 0.
    QTest::mouseClick(view->tabList().viewport(), Qt::LeftButton, {}, tabPoint(1));
    rightClick(view->tabList().viewport(), tabPoint(1));
    ASSERT_EQ(browser().tabs().size(), 1u);
    EXPECT_EQ(browser().selectedTabID(), browser().tabs()[0].id) << "the last one";
}

TEST_F(FileBrowserViewTest, ARightClickSelectsTheRowThenShowsItsMenu)
{
    addTree();
    RecordingRevealService reveal;
    const QString lockTitle = LockablePanel::lockTitle;
    struct Case {
        const char* name;
        QString path;
        QStringList titles;
    };
    // An empty title is what a separator gives, as its action has no text. Folders and documents
    // offer only the lock.
    const Case cases[] = {
        { "a sound", at("a2.wav"), { FileBrowserView::moveToSamplerTitle, showInFileManagerTitle, QString(), lockTitle } },
        { "a folder", QDir::cleanPath(at("f40")), { lockTitle } },
        { "a document", at("x.evosys"), { lockTitle } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Focus is put elsewhere for each row, so the check below sees the click bring it back.
        state().keyboardFocus().setPanel(FocusedPanel::renders);
        list().scrollTo(rows().index(rows().rowOf(row.path)));
        rightClick(viewport(), rowPoint(row.path));
        EXPECT_EQ(menuTitles, row.titles);
        EXPECT_EQ(selectionAtMenu, row.path) << "selected before the menu opens";
        EXPECT_EQ(state().keyboardFocus().panel(), FocusedPanel::browser);
    }

    // The sound's items act on that file; the lock item on the source panel.
    const auto choose = [this](const QString& title) {
        // The title is copied into the function, since menuChoice outlives this call and its
        // argument.
        menuChoice = [title](QMenu& menu) {
            for (QAction* action : menu.actions())
                if (action->text() == title)
                    action->trigger();
        };
        rightClick(viewport(), rowPoint(at("a2.wav")));
    };
    list().scrollTo(rows().index(rows().rowOf(at("a2.wav"))));
    choose(showInFileManagerTitle);
    EXPECT_EQ(reveal.requests,
        (std::vector<RecordingRevealService::Request> { { RecordingRevealService::Request::Kind::showFile, at("a2.wav") } }));
    choose(LockablePanel::lockTitle);
    EXPECT_TRUE(state().sourcePanel().isSourcePanelLocked());
    // The panel is locked by now, and the sound is loaded all the same.
    choose(FileBrowserView::moveToSamplerTitle);
    // Loading runs on the pool and its result reaches this thread through events. Once the workers
    // are done, up to five passes deliver it, and the loop ends early when a source is there.
    RenderThreadPool::shared().waitForDone();
    for (int pass = 0; pass < 5 && !state().sourcePanel().source(); ++pass)
        QCoreApplication::processEvents();
    ASSERT_TRUE(state().sourcePanel().source());
    EXPECT_EQ(state().sourcePanel().source()->fileName, "a2.wav");
}

TEST_F(FileBrowserViewTest, ASoundRowDragsItsFileAndTheFallbackEndsWithTheDrag)
{
    addTree();
    // What a drag looked like while it ran. The values are copied because the mime data belongs to
    // the QDrag and goes with it.
    struct Seen {
        QList<QUrl> urls;
        QStringList formats;
        QByteArray internal;
        std::optional<QString> fallback;
        SourceDrop fromUs, fromOutside;
    };
    std::vector<Seen> drags;
    view->setDragRunner([&](QDrag& drag) {
        // A drop without a file: only this view's own drag may fill it in.
        QMimeData bare;
        // Decided twice over the same data: with this view as the drag's source, and with no
        // source, as for a drag from another program.
        drags.push_back({ drag.mimeData()->urls(), drag.mimeData()->formats(),
            drag.mimeData()->data(InternalDrag::mimeType),
            InternalDrag::lastInternalFileURL(), SourceDrop::decide(bare, view, true),
            SourceDrop::decide(bare, nullptr, true) });
    });
    // Presses on the row, moves 12 pixels sideways with the button held, and releases. That is
    // past Qt's default drag distance of 10.
    const auto pullRow = [this](const QString& path) {
        list().scrollTo(rows().index(rows().rowOf(path)));
        const QPoint start = rowPoint(path);
        send(viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send(viewport(), QEvent::MouseMove, start + QPoint(12, 0), Qt::NoButton, Qt::LeftButton);
        send(viewport(), QEvent::MouseButtonRelease, start + QPoint(12, 0), Qt::LeftButton, Qt::NoButton);
    };
    pullRow(QDir::cleanPath(at("f40")));
    pullRow(at("x.evosys"));
    EXPECT_TRUE(drags.empty()) << "folders and documents do not drag";

    pullRow(at("a2.wav"));
    ASSERT_EQ(drags.size(), 1u);
    const Seen& seen = drags.front();
    EXPECT_EQ(seen.urls, QList<QUrl> { QUrl::fromLocalFile(at("a2.wav")) });
    EXPECT_TRUE(seen.formats.contains(InternalDrag::mimeType));
    // The internal format is only a marker: it is present but carries no bytes.
    EXPECT_TRUE(seen.internal.isEmpty());
    EXPECT_EQ(seen.fallback, at("a2.wav"));
    EXPECT_EQ(seen.fromUs.files, QList<QUrl> { QUrl::fromLocalFile(at("a2.wav")) });
    EXPECT_TRUE(seen.fromOutside.files.isEmpty()) << "an outside drop without a URL loads nothing";

    EXPECT_EQ(InternalDrag::lastInternalFileURL(), std::nullopt) << "cleared when the drag returns";
    // The same call that gave a file during the drag gives none after it.
    EXPECT_TRUE(SourceDrop::decide(QMimeData(), view, true).files.isEmpty());
    EXPECT_NE(browser().selection(), at("a2.wav")) << "a drag is no tap";
}

// The focus starts on the renders panel, so isFocused() turning true comes from the press, which
// also selects the row.
TEST_F(FileBrowserViewTest, TheSelectedRowFollowsTheFocus)
{
    addTree();
    const auto& model = rows();
    state().keyboardFocus().setPanel(FocusedPanel::renders);
    EXPECT_FALSE(model.isFocused());
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowPoint(at("B.AIFF")));
    EXPECT_TRUE(model.isFocused());
    EXPECT_TRUE(model.isSelected(model.rowOf(at("B.AIFF"))));
}

} // namespace
