// The MIDI editor window, offscreen: one window at a time, the reload rule,
// the tool row, the frame kept across windows and the one key road.

#include "ui/midi/MIDIEditorWindow.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "midi/MIDISequence.h"
#include "ui/midi/EditorPreviewBridge.h"
#include "app/midi/MIDIEditorModel.h"
#include "app/midi/MIDIEditorState.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollHost.h"
#include "ui/midi/ToolRowButton.h"

#include "support/RecordingAlertPresenter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a real editor window through its public calls, buttons and simulated keys, then reads the
// result back from the model, the view and the shared state. The tests open the editor on one of
// two plugin slots and reach it through the current window, so the helpers are valid only while an
// editor is open. The clipboard, preview bridge and open state are shared by the whole process, so
// each test starts from a cleared clipboard and a fresh bridge and ends with the editor closed.
// Slots and colours are members, which lets them outlive the windows that teardown closes and
// deletes.
class MIDIEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerThemeFonts();
        MIDIEditorModel::clipboard().clear();
        // The callback captures the fixture, so TearDown has to install an empty one before this
        // object goes away.
        EditorPreviewBridge::shared().install([this] { ++previewToggles; });
        // Eight beats make 2 bars and sixteen make 4, at four beats to a bar. The bar counts
        // expected in the tests start from the 2 of the first slot.
        first.setMIDISequence(MIDISequence { QStringLiteral("First"), { { 0, 1, 60, 100 }, { 1, 1, 62, 100 } }, 8 });
        second.setMIDISequence(MIDISequence { QStringLiteral("Second"), { { 2, 1, 70, 100 } }, 16 });
    }

    void TearDown() override
    {
        if (MIDIEditorWindow* editor = MIDIEditorWindow::current())
            editor->window()->close();
        // close() may leave deletion to a posted event, and no event loop runs between tests.
        // Sending the deferred deletes here destroys the windows while the slots and colours still
        // exist.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EditorPreviewBridge::shared().install({});
    }

    // Looks the window up on every call, so after a replacement it gives the new one. It
    // dereferences current() unchecked: call it, or the two helpers below, only with an editor
    // open.
    static MIDIEditorView* view() { return MIDIEditorWindow::current()->window(); }
    static MIDIEditorModel& model() { return MIDIEditorWindow::current()->model(); }
    static PianoRollContentView* grid() { return view()->pianoRoll()->content(); }

    // Declared before the colours because they are built from its store; members are also
    // destroyed in reverse order, so the store goes last.
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    PluginModuleInstance first;
    PluginModuleInstance second;
    int previewToggles = 0;
};

// Collects note ids as a fingerprint of one load. Reading a sequence again gives its notes new
// ids, so disjoint sets mean a reload and equal sets mean the notes were kept, even if their
// positions changed.
QSet<QUuid> identities(const MIDIEditorModel& model)
{
    QSet<QUuid> ids;
    for (const EditorNote& note : model.notes())
        ids.insert(note.id);
    return ids;
}

} // namespace

TEST_F(MIDIEditorWindowTest, OneWindowAtATime)
{
    // Connected before the first open so that this change is counted too. The count is 1 after
    // both opens of the same slot, then 3 once the other slot has added a close and an open.
    QSignalSpy openChanges(&MIDIEditorState::shared(), &MIDIEditorState::isOpenChanged);
    MIDIEditorWindow* editor = MIDIEditorWindow::open(first, colors);
    ASSERT_EQ(MIDIEditorWindow::current(), editor);
    EXPECT_TRUE(MIDIEditorState::shared().isOpen());
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_EQ(editor->window()->windowTitle(), QStringLiteral("MIDI Editor — ") + QString::fromStdString(first.displayName()));
    EXPECT_EQ(editor->window()->minimumSize(), QSize(560, 320));

    // The same slot again: the same window, its notes read again.
    const QSet<QUuid> before = identities(editor->model());
    EXPECT_EQ(MIDIEditorWindow::open(first, colors), editor);
    EXPECT_EQ(editor->model().notes().size(), 2u);
    EXPECT_FALSE(identities(editor->model()).intersects(before)) << "reloaded";
    EXPECT_EQ(openChanges.count(), 1);

    // Another slot: the first window closes, a new one shows the other slot.
    const QPointer<MIDIEditorView> firstWindow = editor->window();
    MIDIEditorWindow* other = MIDIEditorWindow::open(second, colors);
    EXPECT_NE(other, editor);
    EXPECT_EQ(MIDIEditorWindow::current(), other);
    EXPECT_EQ(other->model().instrument(), &second);
    EXPECT_FALSE(firstWindow->isVisible());
    EXPECT_TRUE(MIDIEditorState::shared().isOpen());
    EXPECT_EQ(openChanges.count(), 3) << "closed, then open again";

    // The replaced window closing once more changes nothing.
    firstWindow->close();
    EXPECT_EQ(MIDIEditorWindow::current(), other);
    EXPECT_TRUE(MIDIEditorState::shared().isOpen());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstWindow.isNull()) << "the replaced controller let its window go";

    other->window()->close();
    EXPECT_EQ(MIDIEditorWindow::current(), nullptr);
    EXPECT_FALSE(MIDIEditorState::shared().isOpen());
}

TEST_F(MIDIEditorWindowTest, OnlyASequenceDifferentFromTheEditorsReloadsIt)
{
    MIDIEditorWindow::open(first, colors);
    // Own edits: committed and posted, yet the notes and the selection stay.
    model().drawNote(12, 65);
    model().selectAll();
    const QSet<QUuid> ids = identities(model());
    // The move alters a note's content and writes it back to the slot, yet the ids taken after
    // drawing must survive; a reload here would also lose the selection.
    model().moveNotes({ model().notes().front() }, 1, 0);
    EXPECT_EQ(identities(model()), ids);
    EXPECT_EQ(model().selection(), ids);

    // A restored document writes a different sequence: the editor takes it.
    first.setMIDISequence(MIDISequence { QStringLiteral("Restored"), { { 4, 2, 50, 90 } }, 12 });
    ASSERT_EQ(model().notes().size(), 1u);
    EXPECT_EQ(model().notes().front().note, (MIDINote { 4, 2, 50, 90 }));
    EXPECT_EQ(model().bars(), 3);

    // An import, then a removal.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Take.mid"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::optional<QByteArray> bytes
        = MIDISequence { QStringLiteral("Take"), { { 0, 1, 72, 64 }, { 1, 1, 74, 64 } }, 4 }.midiFileData(120);
    ASSERT_TRUE(bytes);
    file.write(*bytes);
    // Closing flushes the buffered bytes to disk, so the import reads a complete file.
    file.close();
    RecordingAlertPresenter answers({ 0 }); // "Replace" the edited notes
    ASSERT_TRUE(first.midi().importMIDIFile(path));
    EXPECT_EQ(model().notes().size(), 2u);
    EXPECT_EQ(model().notes().front().note.pitch, 72);
    ASSERT_TRUE(first.midi().clearMIDISequence());
    EXPECT_TRUE(model().notes().empty());
    EXPECT_TRUE(view()->isVisible());
}

TEST_F(MIDIEditorWindowTest, ADeletedSlotLeavesAnEmptyEditorAtTheNextPost)
{
    // Held by pointer so that the slot can be destroyed while its editor is still open.
    auto slot = std::make_unique<PluginModuleInstance>();
    slot->setMIDISequence(MIDISequence { QStringLiteral("Gone"), { { 0, 1, 60, 100 } }, 4 });
    MIDIEditorWindow::open(*slot, colors);
    slot.reset();
    EXPECT_EQ(model().notes().size(), 1u) << "nothing happens until the next post";
    // Writes the second slot's own sequence back unchanged. The post alone makes the editor notice
    // that its slot is gone, though the post comes from a different slot.
    second.setMIDISequence(second.midiSequence());
    EXPECT_TRUE(model().notes().empty());
    EXPECT_TRUE(view()->isVisible());
    // A later open for any slot replaces the window.
    MIDIEditorWindow::open(second, colors);
    EXPECT_EQ(model().instrument(), &second);
}

TEST_F(MIDIEditorWindowTest, TheToolRowDrivesTheModel)
{
    MIDIEditorWindow::open(first, colors);
    MIDIEditorView* content = view();

    // Bars: one "Set Bars" step per click, stopping at 1 and 256.
    EXPECT_EQ(content->barsLabel()->text(), "Bars: 2");
    content->fewerBarsButton()->click();
    EXPECT_EQ(model().bars(), 1);
    EXPECT_EQ(content->barsLabel()->text(), "Bars: 1");
    EXPECT_FALSE(content->fewerBarsButton()->isEnabled());
    // A click on a disabled button does nothing, so the bars stay at 1 and the undo index below is
    // 1, not 2.
    content->fewerBarsButton()->click();
    EXPECT_EQ(model().bars(), 1);
    EXPECT_EQ(model().undoManager().index(), 1);
    EXPECT_EQ(model().undoManager().undoText(), "Set Bars");
    model().setBars(255);
    content->moreBarsButton()->click();
    content->moreBarsButton()->click();
    EXPECT_EQ(model().bars(), 256);
    EXPECT_FALSE(content->moreBarsButton()->isEnabled());
    // One step for 2 to 1, one for 1 to 255 and one for 255 to 256. The second click on the
    // disabled button adds none.
    EXPECT_EQ(model().undoManager().index(), 3);

    // Undo and redo buttons.
    content->undoButton()->click();
    EXPECT_EQ(model().bars(), 255);
    content->redoButton()->click();
    EXPECT_EQ(model().bars(), 256);

    // The pencil toggle and the tool follow each other.
    EXPECT_TRUE(content->pencilButton()->isChecked());
    content->pencilButton()->click();
    EXPECT_EQ(model().tool(), MIDIEditorTool::arrow);
    model().setTool(MIDIEditorTool::pencil);
    EXPECT_TRUE(content->pencilButton()->isChecked());

    // The Grid picker lists the choices by their labels.
    QComboBox* picker = content->gridPicker();
    ASSERT_EQ(picker->count(), static_cast<int>(MIDIGrid::choices().size()));
    EXPECT_EQ(picker->currentText(), "1/16");
    model().viewport().stepGrid(false);
    EXPECT_EQ(picker->currentText(), "1/8");
    // Emitted by hand because activated reports a user's choice; setting the index from code would
    // not send it.
    emit picker->activated(0);
    EXPECT_EQ(model().viewport().grid(), MIDIGrid::choices().front());

    content->previewButton()->click();
    EXPECT_EQ(previewToggles, 1);

    // Five zoom steps in and five out come back.
    QApplication::processEvents();
    model().setBars(64);
    model().viewport().setZoom(40, 14);
    // Read back instead of assumed to be 40, so the comparison holds for whatever zoom the
    // viewport accepted. The tolerance below allows for rounding across the ten steps.
    const double pointsPerBeat = model().viewport().pointsPerBeat();
    for (int step = 0; step < 5; ++step)
        content->zoom(true, true);
    for (int step = 0; step < 5; ++step)
        content->zoom(true, false);
    EXPECT_NEAR(model().viewport().pointsPerBeat(), pointsPerBeat, 1e-9);

    EXPECT_EQ(content->undoButton()->toolTip(), "Undo (Ctrl+Z)");
    EXPECT_EQ(content->redoButton()->toolTip(), "Redo (Ctrl+Shift+Z)");
}

TEST_F(MIDIEditorWindowTest, TheFrameComesBackInTheNextWindow)
{
    MIDIEditorWindow::open(first, colors);
    EXPECT_EQ(view()->size(), QSize(960, 560)) << "the first window";
    // Differs from the 960 by 560 default and stays above the 560 by 320 minimum, so neither can
    // pass for the restored frame.
    const QRect frame(90, 70, 700, 420);
    view()->setGeometry(frame);
    view()->close();
    ASSERT_TRUE(preferences.store().value(MIDIEditorWindow::frameKey));

    MIDIEditorWindow::open(second, colors);
    EXPECT_EQ(view()->geometry(), frame);
}

// Space, B and the Ctrl keys are decided by the editor window alone: a
// main window's application-wide shortcuts on the same keys never fire while
// the editor has the keys, and each key acts once.
TEST_F(MIDIEditorWindowTest, TheEditorsKeysActOnceAndNeverReachTheMainWindow)
{
    QWidget mainWindow;
    int mainUndos = 0;
    int mainSpaces = 0;
    int mainPastes = 0;
    const auto addAction = [&mainWindow](const QKeySequence& keys, int& count) {
        auto* action = new QAction(&mainWindow);
        action->setShortcut(keys);
        // Application-wide shortcuts fire whichever of the application's windows is active, so
        // these would trigger from the editor if it let the keys through.
        action->setShortcutContext(Qt::ApplicationShortcut);
        // The parameter is itself a reference, so the capture reaches the test's own counter and
        // stays valid after this helper returns.
        QObject::connect(action, &QAction::triggered, [&count] { ++count; });
        mainWindow.addAction(action);
    };
    addAction(QKeySequence(Qt::CTRL | Qt::Key_Z), mainUndos);
    addAction(QKeySequence(Qt::Key_Space), mainSpaces);
    addAction(QKeySequence(Qt::CTRL | Qt::Key_V), mainPastes);
    mainWindow.show();

    MIDIEditorWindow::open(first, colors);
    view()->activateWindow();
    // The main window was shown first and may hold activation. Shortcuts and focus depend on the
    // active window, so the keys are sent only once the editor has it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view()));
    grid()->setFocus();

    model().setBars(3);
    // Two steps on top of the initial 2 bars let the count show a double undo: one undo gives 3,
    // two would give 2.
    model().setBars(4);
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model().bars(), 3) << "undone once";
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model().bars(), 4);
    QTest::keyClick(grid(), Qt::Key_Space);
    EXPECT_EQ(previewToggles, 1);
    QTest::keyClick(grid(), Qt::Key_B);
    // The tool starts as the pencil, so a key handled twice would toggle back to it.
    EXPECT_EQ(model().tool(), MIDIEditorTool::arrow);
    QTest::keyClick(grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model().selection().size(), 2);
    // The three grid keys build on each other from 1/16: finer to 1/32, triplet on to 1/32T, then
    // coarser to 1/16T with the triplet kept.
    QTest::keyClick(grid(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(model().viewport().grid().value.label(), "1/32");
    QTest::keyClick(grid(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(model().viewport().grid().value.label(), "1/32T");
    QTest::keyClick(grid(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(model().viewport().grid().value.label(), "1/16T");
    EXPECT_EQ(mainUndos, 0);
    EXPECT_EQ(mainSpaces, 0);

    // Nothing to paste: Ctrl+V goes on. Copied notes paste here instead.
    QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(mainPastes, 1);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    model().setInsertBeat(4);
    QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(mainPastes, 1);
    // The two notes selected by Ctrl+A were copied, and pasting them at beat 4 makes 2 + 2. The
    // main window's count stays at 1.
    EXPECT_EQ(model().notes().size(), 4u);

    // Ctrl+Z while a drag is open is taken, and ignored until the release.
    const int steps = model().undoManager().index();
    // Subtracting the origin turns the note's place in the roll into a position in the widget,
    // which is what the mouse events take.
    const QPointF note = grid()->noteRect(model().notes().front()).center() - grid()->origin();
    QTest::mousePress(grid(), Qt::LeftButton, {}, note.toPoint());
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    // The paste left a step to undo, so an undo that went through would have lowered the index.
    EXPECT_EQ(model().undoManager().index(), steps);
    EXPECT_EQ(mainUndos, 0);
    // Ends the drag where it began, so teardown does not close the window in the middle of one.
    QTest::mouseRelease(grid(), Qt::LeftButton, {}, note.toPoint());
}
