/*
 * Drives the panel of render columns with synthetic mouse events and checks what reaches the
 * window state and the callbacks: plays, evolves, selection, focus, menus, scrolling, column
 * frames and file drags. The fixture builds a real state holding three columns, then a view over
 * it, and records the callbacks in lists. A derived fixture adds one render exported beforehand
 * and three selected ones, to follow files through a drag. The view shares its columns and export
 * service with the tests, so a test can change the state directly and watch the view react.
 */
#include "app/main/MainStateTestSupport.h"

#include "app/export/InternalDrag.h"
#include "app/services/RevealService.h"
#include "app/theme/ThemeColors.h"
#include "ui/columns/SoundColumnList.h"
#include "ui/columns/SoundColumnModel.h"
#include "ui/columns/SoundColumnsView.h"
#include "ui/theme/ThemeButton.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QDirIterator>

using namespace MainStateTest;
using namespace std::chrono_literals;

namespace {

// A real columns panel of three columns of renders over a window state, with
// a fake clock, the plays and evolves recorded, easing off.
class SoundColumnsViewTest : public MainStateFixture {
protected:
    std::unique_ptr<ThemeColors> colors;
    std::unique_ptr<SoundColumnsView> view;
    std::chrono::steady_clock::time_point now {};
    std::vector<QString> calls;
    std::vector<std::pair<QRect, int>> frames;
    std::vector<std::vector<SoundItem>> exported;

    void SetUp() override
    {
        MainStateFixture::SetUp();
        makeState();
        colors = std::make_unique<ThemeColors>(preferences.store());
        state->renderExport().setOutputFolderURL(temporary.filePath("out"));
        // Set before the view is built, so it starts with columns of 4, 3 and 2 rows. Tests name
        // renders by column and row from zero: "2.1" is the last one.
        state->renderColumns().setColumns(columnsOf({ 4, 3, 2 }));
        view = std::make_unique<SoundColumnsView>(state->renderColumns(), state->renderExport(), state->keyboard(), *colors,
            SoundColumnsView::Actions {
                .onSelect = [this](const SoundItem& item) { calls.push_back("play " + item.plainTitle); },
                .onEvolve = [this] { calls.push_back("evolve"); },
                .onColumnFrame = [this](const QRect& frame, int column) { frames.emplace_back(frame, column); },
                .onExportColumn = [this](const std::vector<SoundItem>& renders) { exported.push_back(renders); },
                .onApplyToChain = [this](const SoundItem& item) { calls.push_back("apply " + item.plainTitle); },
            },
            nullptr, [this] { return now; });
        // Without easing a scroll bar has its final value as soon as it is set, so tests can
        // compare it at once.
        view->setAnimated(false);
        view->resize(500, 300);
        view->show();
        settle();
    }

    // The callbacks write into calls, frames and exported, which are declared after the view and
    // would be destroyed before it. Ending the view here keeps them alive for as long as it can
    // still call back.
    void TearDown() override { view.reset(); }

    // Columns of renders "c.r" with that many rows each.
    static RenderColumns::Columns columnsOf(std::initializer_list<int> counts)
    {
        RenderColumns::Columns columns;
        int index = 0;
        for (const int count : counts) {
            columns.emplace_back();
            for (int row = 0; row < count; ++row) {
                SoundItem item = render(QStringLiteral("%1.%2").arg(index).arg(row));
                // Generations count from one while columns count from zero, so renders of column 0
                // are exported to "generation 1" and those of column 2 to "generation 3", the
                // folders that the drag tests look for.
                item.generation = index + 1;
                columns.back().push_back(item);
            }
            ++index;
        }
        return columns;
    }

    const SoundItem& renderAt(int column, int row) const
    {
        // A reference into the state's own columns: read it at once, and do not keep it across a
        // call to setColumns().
        return state->renderColumns().columns()[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
    }

    QPoint rowPoint(int column, int row) const
    {
        SoundColumnList* list = view->list(column);
        return list->visualRect(list->model()->index(row, 0)).center();
    }

    static void send(QWidget* target, QEvent::Type type, const QPoint& point, Qt::MouseButton button,
        Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }

    // A left press on the row, a move by `moved`, and the release there.
    void pressMoveRelease(int column, int row, QPoint moved, Qt::KeyboardModifiers modifiers = {},
        QEvent::Type press = QEvent::MouseButtonPress)
    {
        QWidget* viewport = view->list(column)->viewport();
        const QPoint start = rowPoint(column, row);
        // The press is sent without modifiers and only the release carries them, so a handler that
        // read them at the press would see none.
        send(viewport, press, start, Qt::LeftButton, Qt::LeftButton);
        if (!moved.isNull())
            send(viewport, QEvent::MouseMove, start + moved, Qt::NoButton, Qt::LeftButton);
        send(viewport, QEvent::MouseButtonRelease, start + moved, Qt::LeftButton, Qt::NoButton, modifiers);
    }
};

TEST_F(SoundColumnsViewTest, MovesOfUpToFourPointsAreClicksFurtherAreDrags)
{
    int drags = 0;
    view->setDragRunner([&drags](QDrag&) {
        ++drags;
        return SoundColumnsView::DragOutcome {};
    });
    struct Case {
        QPoint moved;
        bool isClick;
    };
    // The limit is on the straight distance, not on each axis: (4, 0) is exactly 4 and still a
    // click, while (3, 3) is about 4.24 and already a drag, though neither axis passes 4.
    for (const Case test : { Case { { 0, 0 }, true }, Case { { 4, 0 }, true }, Case { { 0, -4 }, true },
             Case { { 3, 3 }, false }, Case { { 5, 0 }, false }, Case { { 0, 30 }, false } }) {
        SCOPED_TRACE(testing::Message() << test.moved.x() << "," << test.moved.y());
        calls.clear();
        drags = 0;
        state->renderColumns().setSelectedSoundIDs({});
        // Puts a full second between cases, so a click is not taken as the second half of a double
        // click on the same row. The selection was cleared as well, so the last check shows that
        // this gesture selected the row, drag or click.
        now += 1s;
        pressMoveRelease(1, 1, test.moved);
        EXPECT_EQ(calls, test.isClick ? std::vector<QString> { "play 1.1" } : std::vector<QString> {});
        EXPECT_EQ(drags, test.isClick ? 0 : 1);
        EXPECT_EQ(state->renderColumns().selectedSoundIDs(), std::set<QUuid> { renderAt(1, 1).id });
    }
}

TEST_F(SoundColumnsViewTest, DoubleClicksAreTimedByTheColumnsNotByTheDesktop)
{
    const int interval = QApplication::doubleClickInterval();
    // One setting is far shorter than the gaps used and one far longer. The result has to be the
    // same under both, and with either kind of event for the later presses: 300 ms after the first
    // press evolves, and 450 ms after that is a plain play again, even when it arrives as a
    // double-click event.
    for (const int desktopInterval : { 1, 5000 }) {
        for (const QEvent::Type secondPress : { QEvent::MouseButtonPress, QEvent::MouseButtonDblClick }) {
            SCOPED_TRACE(testing::Message() << desktopInterval << " ms, " << secondPress);
            QApplication::setDoubleClickInterval(desktopInterval);
            calls.clear();
            now += 1s;
            pressMoveRelease(0, 2, {});
            now += 300ms;
            pressMoveRelease(0, 2, {}, {}, secondPress);
            now += 450ms;
            pressMoveRelease(0, 2, {}, {}, secondPress);
            EXPECT_EQ(calls, (std::vector<QString> { "play 0.2", "evolve", "play 0.2" }));
        }
    }
    // The interval belongs to the whole application, so it is put back for the tests that run
    // after this one.
    QApplication::setDoubleClickInterval(interval);
}

TEST_F(SoundColumnsViewTest, ModifiersAreReadAtTheRelease)
{
    pressMoveRelease(0, 0, {});
    pressMoveRelease(0, 2, {}, Qt::ShiftModifier);
    EXPECT_EQ(state->renderColumns().selectedSoundIDs(), (std::set<QUuid> { renderAt(0, 0).id, renderAt(0, 1).id, renderAt(0, 2).id }));
    // Control adds 2.1 to the three rows of the range, making four across two columns, and makes
    // it the main selected render. Only the first, plain click plays.
    pressMoveRelease(2, 1, {}, Qt::ControlModifier);
    EXPECT_EQ(state->renderColumns().selectedSoundIDs().size(), 4u);
    EXPECT_EQ(state->renderColumns().selectedSoundID(), renderAt(2, 1).id);
    EXPECT_EQ(calls, std::vector<QString> { "play 0.0" });
}

TEST_F(SoundColumnsViewTest, ARightPressOnlyGivesTheFocus)
{
    pressMoveRelease(0, 0, {});
    // The left click above has played a render and may have taken the focus, so the focus is moved
    // away and the calls are cleared to show what the right press does by itself.
    state->keyboardFocus().setPanel(FocusedPanel::browser);
    calls.clear();
    QWidget* viewport = view->list(0)->viewport();
    send(viewport, QEvent::MouseButtonPress, rowPoint(0, 2), Qt::RightButton, Qt::RightButton);
    send(viewport, QEvent::MouseButtonRelease, rowPoint(0, 2), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(state->renderColumns().selectedSoundIDs(), std::set<QUuid> { renderAt(0, 0).id });
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(state->keyboardFocus().panel(), FocusedPanel::renders);
}

TEST_F(SoundColumnsViewTest, TheRowMenu)
{
    // A copy, so the changes below reach only the menus and not the render in the state.
    SoundItem item = renderAt(0, 0);
    QMenu menu;
    view->fillRowMenu(menu, item);
    ASSERT_EQ(menu.actions().size(), 1); // never exported: no file-manager item
    EXPECT_EQ(menu.actions()[0]->text(), "Apply to Chain");
    EXPECT_FALSE(menu.actions()[0]->isEnabled()); // its DNA holds no slot

    item.dna.slotEntries = { { QUuid::createUuid(), DNA::Role::effect, std::string("Gain"), {} } };
    const QString file = temporary.filePath("1.0.0.wav");
    QFile(file).open(QIODevice::WriteOnly);
    item.exportedURL = file;
    QMenu exportedMenu;
    view->fillRowMenu(exportedMenu, item);
    ASSERT_EQ(exportedMenu.actions().size(), 2);
    EXPECT_TRUE(exportedMenu.actions()[0]->isEnabled());
    EXPECT_EQ(exportedMenu.actions()[1]->text(), showInFileManagerTitle);
    exportedMenu.actions()[0]->trigger();
    EXPECT_EQ(calls, std::vector<QString> { "apply 0.0" });

    // The item still holds its path, but the file is gone. The menu has to look on disk each time
    // it is filled, or it would offer to show a file that no longer exists.
    QFile::remove(file);
    QMenu movedMenu;
    view->fillRowMenu(movedMenu, item);
    EXPECT_EQ(movedMenu.actions().size(), 1);
}

TEST_F(SoundColumnsViewTest, SelectionReachesTheModelRowByRow)
{
    SoundColumnModel& model = view->list(0)->soundModel();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The third render belongs to column 1, which has its own model, so the spies on column 0 see
    // two changes. Rows 1 and 3 are reported one by one, leaving out the unchanged row 2 between
    // them.
    state->renderColumns().setSelectedSoundIDs({ renderAt(0, 1).id, renderAt(0, 3).id, renderAt(1, 0).id });
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 3);
    EXPECT_TRUE(model.isSelected(1));
    changed.clear();
    state->renderColumns().markExported({ renderAt(0, 2).id }, {});
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(SoundColumnsViewTest, EmptyPanelEmptyColumnAndExportColumn)
{
    state->renderColumns().setColumns({ {}, columnsOf({ 2 })[0] });
    EXPECT_FALSE(view->exportButton(0)->isEnabled());
    EXPECT_TRUE(view->exportButton(1)->isEnabled());
    view->exportButton(1)->click();
    ASSERT_EQ(exported.size(), 1u);
    // The callback gets the renders of the whole column, whatever is selected.
    EXPECT_EQ(exported[0], state->renderColumns().columns()[1]);
    EXPECT_TRUE(view->strip()->isVisible());

    state->renderColumns().setColumns({});
    EXPECT_EQ(view->columnCount(), 0);
    EXPECT_FALSE(view->strip()->isVisible());
}

TEST_F(SoundColumnsViewTest, TheStripFollowsNewColumnsAndTheSelection)
{
    QScrollBar* bar = view->strip()->horizontalScrollBar();
    const int before = bar->value(); // the fixture's last column revealed
    RenderColumns::Columns columns = columnsOf({ 2, 2, 2, 2, 2 });
    state->renderColumns().setColumns(columns);
    EXPECT_EQ(bar->value(), before); // only on a later turn
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);

    // A visible column leaves the strip alone; one out of sight comes in.
    const int atEnd = bar->value();
    state->renderColumns().setSelectedSoundID(columns[4][0].id);
    EXPECT_EQ(bar->value(), atEnd);
    // Column 0 is out of sight while the strip stands at its end. The selection brings it in at
    // once, with no settle(), unlike new columns, which are revealed on a later turn.
    state->renderColumns().setSelectedSoundID(columns[0][1].id);
    EXPECT_EQ(bar->value(), 0);

    // Fewer columns: no scroll.
    columns.pop_back();
    // The renders that remain are the same ones. Only added columns pull the strip to its end, so
    // it stays at 0 here.
    state->renderColumns().setColumns(columns);
    settle();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(SoundColumnsViewTest, ColumnFramesAreReportedInWindowCoordinates)
{
    frames.clear();
    view->strip()->horizontalScrollBar()->setValue(100);
    settle();
    ASSERT_FALSE(frames.empty());
    const auto& [frame, column] = frames.back();
    EXPECT_EQ(frame.width(), SoundColumnsView::columnWidth);
    // Each column takes its width plus one separator, and the scroll of 100 shifts all of them
    // left. The view is itself the window here, so no further offset comes in.
    EXPECT_EQ(frame.x(), column * (SoundColumnsView::columnWidth + SoundColumnsView::separatorWidth) - 100);
}

// The drags: a new folder under the temporary folder, "1.0" exported before.
class SoundColumnsDragTest : public SoundColumnsViewTest {
protected:
    QString earlier;

    void SetUp() override
    {
        SoundColumnsViewTest::SetUp();
        const std::optional<DraggedFile> file = state->renderExport().fileForDrag(renderAt(1, 0));
        ASSERT_TRUE(file);
        earlier = file->url;
        // fileForDrag() only provides the file. The render counts as exported once its id and path
        // are handed to the state here. The selection that follows takes one render from each
        // column, with 1.0 the only one already exported.
        state->renderColumns().markExported({ file->id }, { { file->id, file->url } });
        state->renderColumns().setSelectedSoundIDs({ renderAt(0, 1).id, renderAt(1, 0).id, renderAt(2, 1).id });
    }

    std::vector<QString> filesIn(const QString& folder) const
    {
        std::vector<QString> files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.push_back(it.next());
        // QDirIterator gives no fixed order, so the paths are sorted to make lists comparable.
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(SoundColumnsDragTest, ARealDragRefusedOffscreenLeavesOnlyTheEarlierExport)
{
    // No drag runner is set, so this goes through a real QDrag. The two selected renders without a
    // file need one for the drag; after the refusal those files and their generation folders must
    // be gone, while the earlier export of 1.0 stays.
    pressMoveRelease(0, 1, { 20, 0 });
    EXPECT_EQ(filesIn(temporary.filePath("out")), std::vector<QString> { earlier });
    EXPECT_FALSE(QFileInfo::exists(temporary.filePath("out/generation 1")));
    EXPECT_FALSE(QFileInfo::exists(temporary.filePath("out/generation 3")));
    EXPECT_TRUE(InternalDrag::draggedRenderIDs().empty());
    EXPECT_FALSE(renderAt(0, 1).isExported);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SoundColumnsDragTest, ScriptedDropsOutsideAndOnTheSourcePanel)
{
    struct Case {
        const char* name;
        SoundColumnsView::DragOutcome outcome;
        bool viaSourcePanel; // the drop zone makes the render the sample
        bool kept;
    };
    // New files are kept only when the drop was a copy and nothing points to the source panel. The
    // third case matters most: the outcome says outside, but the render was made the sample during
    // the drag, and that alone must be enough to discard the files.
    const Case cases[] = {
        { "outside", { Qt::CopyAction, false }, false, true },
        { "on the source panel", { Qt::CopyAction, true }, true, false },
        { "the source panel, reported as outside", { Qt::CopyAction, false }, true, false },
        { "refused", { Qt::IgnoreAction, false }, false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (const char* folder : { "out/generation 1", "out/generation 3" })
            QDir(temporary.filePath(folder)).removeRecursively();
        // Each case has to start with 1.0 as the only exported render, so the marks left by a kept
        // case are taken off a copy of the columns, which then replaces them. The selection is set
        // again after that.
        RenderColumns::Columns fresh = state->renderColumns().columns();
        for (auto& column : fresh) {
            for (SoundItem& item : column) {
                if (item.exportedURL != earlier) {
                    item.isExported = false;
                    item.exportedURL.reset();
                }
            }
        }
        state->renderColumns().setColumns(fresh);
        state->renderColumns().setSelectedSoundIDs({ renderAt(0, 1).id, renderAt(1, 0).id, renderAt(2, 1).id });

        std::vector<QUuid> idsDuring;
        QStringList urlsDuring;
        // Runs in the middle of the drag. The dragged ids are cleared once it ends and the new
        // files may be deleted, so both lists are copied here for the checks below.
        view->setDragRunner([&](QDrag& drag) {
            idsDuring = InternalDrag::draggedRenderIDs();
            for (const QUrl& url : drag.mimeData()->urls())
                urlsDuring.append(url.toLocalFile());
            if (test.viaSourcePanel)
                state->sourcePanel().useRenderAsSample(idsDuring.front());
            return test.outcome;
        });
        // The press is on 2.1, which is part of the selection, so all three renders are dragged.
        // They come in column order, not with the pressed one first.
        pressMoveRelease(2, 1, { 0, 10 });

        EXPECT_EQ(idsDuring, (std::vector<QUuid> { renderAt(0, 1).id, renderAt(1, 0).id, renderAt(2, 1).id }));
        ASSERT_EQ(urlsDuring.size(), 3);
        // The earlier export is handed out again under its own path instead of being written a
        // second time.
        EXPECT_EQ(urlsDuring[1], earlier);
        EXPECT_TRUE(InternalDrag::draggedRenderIDs().empty());
        EXPECT_FALSE(state->renderExport().droppedInternally());
        for (const QString& file : { urlsDuring[0], urlsDuring[2] })
            EXPECT_EQ(QFile::exists(file), test.kept) << file.toStdString();
        EXPECT_TRUE(QFile::exists(earlier));
        EXPECT_EQ(renderAt(2, 1).isExported, test.kept);
        if (test.kept) {
            EXPECT_EQ(renderAt(2, 1).exportedURL, urlsDuring[2]);
        } else {
            EXPECT_FALSE(QFileInfo::exists(temporary.filePath("out/generation 3")));
        }
    }
}

} // namespace

namespace {

// The text of every row of a column shows in the pixels of its list, whether
// or not the window is the active one: a question over the window makes it
// inactive, and the rows must stay drawn beneath it.
TEST_F(SoundColumnsViewTest, EveryRowIsDrawnWhileAQuestionIsUp)
{
    const auto rowsWithText = [this](int column) {
        SoundColumnList& list = *view->list(column);
        const QImage pixels = list.viewport()->grab().toImage();
        std::vector<int> drawn;
        for (int row = 0; row < list.model()->rowCount(); ++row) {
            const QRect rect = list.visualRect(list.model()->index(row, 0)) & pixels.rect();
            bool inked = false;
            for (int y = rect.top(); y <= rect.bottom() && !inked; ++y)
                for (int x = rect.left(); x <= rect.right() && !inked; ++x)
                    inked = qGray(pixels.pixel(x, y)) > 128;
            if (inked)
                drawn.push_back(row);
        }
        return drawn;
    };
    const std::vector<int> allRows { 0, 1, 2, 3 };
    // Taken before the question appears, so a failure further down can only come from the window
    // losing its active state.
    ASSERT_EQ(rowsWithText(0), allRows);
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Delete"), QStringLiteral("Delete the renders?"),
        QMessageBox::Ok | QMessageBox::Cancel, view.get());
    // open() returns at once and leaves the question up, where exec() would block the test until
    // someone answered.
    question.open();
    settle();
    EXPECT_EQ(rowsWithText(0), allRows);
    question.close();
}

} // namespace
