// The piano roll in a real (offscreen) window: layout, the visible-size report,
// the first scroll, zoom anchoring and the keys and ruler following the grid.

#include "ui/midi/PianoRollHost.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/PianoKeysView.h"
#include "ui/midi/PianoRollContentView.h"
#include "ui/midi/PianoRollGeometry.h"
#include "ui/midi/PianoRulerView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One editor's model and theme with a host in a shown window.
class PianoRollHostTest : public ::testing::Test {
protected:
    void SetUp() override { registerThemeFonts(); }

    // Makes the host at `size`, shows it and lets its deferred report run.
    PianoRollHost& show(QSize size, MIDIEditorModel& model)
    {
        host = std::make_unique<PianoRollHost>(model, colors);
        host->resize(size);
        host->show();
        QApplication::processEvents();
        return *host;
    }

    // Runs the host's layout pass at its current size.
    static void layOut(PianoRollHost& host)
    {
        QResizeEvent event(host.size(), host.size());
        QApplication::sendEvent(&host, &event);
    }

    // A zoom control's step: the new zoom, fitted, then the change hook.
    static void zoom(MIDIEditorModel& model, PianoRollHost& host, double beatWidth, double noteRowHeight)
    {
        model.viewport().setPointsPerBeat(beatWidth);
        model.viewport().setRowHeight(noteRowHeight);
        model.viewport().fitZoom();
        host.modelDidChange();
    }

    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    std::unique_ptr<PianoRollHost> host;
};

void setSequence(PluginModuleInstance& slot, std::vector<MIDINote> notes, double lengthBeats)
{
    slot.setMIDISequence(MIDISequence { QStringLiteral("Riff"), std::move(notes), lengthBeats });
}

} // namespace

TEST_F(PianoRollHostTest, KeysRulerAndScrollAreaShareTheHostAndNeverGoNegative)
{
    MIDIEditorModel model(nullptr);
    PianoRollHost& roll = show(QSize(700, 500), model);
    const QSizeF visible = roll.content()->visibleSize();
    EXPECT_EQ(roll.scrollArea()->geometry(), QRect(58, 22, 642, 478));
    EXPECT_GT(visible.width(), 600);
    EXPECT_LT(visible.width(), 642) << "the vertical bar takes its own room";
    EXPECT_EQ(roll.keys()->geometry(), QRect(0, 22, 58, static_cast<int>(visible.height())));
    EXPECT_EQ(roll.ruler()->geometry(), QRect(58, 0, static_cast<int>(visible.width()), 22));
    EXPECT_EQ(model.viewport().visibleSize(), visible);
    EXPECT_EQ(roll.focusWidget(), roll.content()) << "keys reach the grid at once";

    roll.resize(50, 20);
    QApplication::processEvents();
    EXPECT_EQ(roll.scrollArea()->geometry(), QRect(58, 22, 0, 0));
    EXPECT_EQ(roll.content()->visibleSize(), QSizeF(0, 0));
    EXPECT_EQ(roll.keys()->height(), 0);
    EXPECT_EQ(roll.ruler()->width(), 0);
    EXPECT_EQ(model.viewport().visibleSize(), visible) << "an empty area is not reported";
}

TEST_F(PianoRollHostTest, TheFirstLayoutWithAHeightScrollsToTheNotesOnceOnly)
{
    PluginModuleInstance slot;
    setSequence(slot, { { 0, 1, 60, 100 }, { 1, 1, 61, 100 } }, 16);
    MIDIEditorModel model(&slot);
    PianoRollHost& roll = show(QSize(700, 0), model);
    EXPECT_EQ(roll.content()->origin(), QPointF(0, 0)) << "no height, no scroll";

    roll.resize(700, 500);
    QApplication::processEvents();
    const double height = roll.content()->visibleSize().height();
    // The middle of the visible height at the middle of pitch 61's row.
    EXPECT_DOUBLE_EQ(roll.content()->origin().y() + height * 0.5, (127 - 60.5) * model.viewport().rowHeight());
    EXPECT_EQ(roll.content()->origin().x(), 0);
    EXPECT_EQ(roll.scrollArea()->verticalScrollBar()->value(), qRound(roll.content()->origin().y()));

    // A user's scroll stays through later layouts.
    roll.scrollArea()->verticalScrollBar()->setValue(300);
    EXPECT_EQ(roll.content()->origin().y(), 300);
    roll.resize(720, 520);
    QApplication::processEvents();
    layOut(roll);
    EXPECT_EQ(roll.content()->origin().y(), 300);
}

TEST_F(PianoRollHostTest, AnEmptySequenceOpensWithPitch60sTopInTheMiddle)
{
    MIDIEditorModel model(nullptr);
    PianoRollHost& roll = show(QSize(700, 500), model);
    const double height = roll.content()->visibleSize().height();
    EXPECT_DOUBLE_EQ(roll.content()->origin().y() + height * 0.5, 67 * model.viewport().rowHeight());
    EXPECT_EQ(roll.content()->origin().x(), 0);
}

TEST_F(PianoRollHostTest, TheVisibleSizeIsReportedAfterTheLayoutPassAndOnlyPastHalfAPoint)
{
    MIDIEditorModel model(nullptr);
    QSignalSpy announcements(&model, &MIDIEditorModel::changed);
    host = std::make_unique<PianoRollHost>(model, colors);
    host->resize(1000, 500);
    host->show();
    EXPECT_EQ(model.viewport().visibleSize(), QSizeF(0, 0)) << "not inside the layout pass";
    EXPECT_EQ(announcements.count(), 0);
    QApplication::processEvents();
    const QSizeF visible = host->content()->visibleSize();
    EXPECT_EQ(model.viewport().visibleSize(), visible);
    EXPECT_EQ(announcements.count(), 1);
    // The report fitted the zoom: 4 bars fill the width.
    EXPECT_DOUBLE_EQ(model.viewport().pointsPerBeat(), visible.width() / 16);

    // Half a point off in each direction is no change.
    model.viewport().setVisibleSize(visible.width() - 0.5, visible.height() + 0.5);
    announcements.clear();
    layOut(*host);
    QApplication::processEvents();
    EXPECT_EQ(announcements.count(), 0);

    host->resize(1001, 500);
    QApplication::processEvents();
    EXPECT_EQ(announcements.count(), 1);
    EXPECT_EQ(model.viewport().visibleSize().width(), visible.width() + 1);
}

TEST_F(PianoRollHostTest, AZoomChangeKeepsTheTopLeftBeatAndRow)
{
    PluginModuleInstance slot;
    setSequence(slot, {}, 64); // 16 bars
    MIDIEditorModel model(&slot);
    PianoRollHost& roll = show(QSize(700, 500), model);
    zoom(model, roll, 40, 14);
    roll.content()->scrollTo(QPointF(400, 300));
    ASSERT_EQ(roll.content()->origin(), QPointF(400, 300));

    zoom(model, roll, 80, 28);
    EXPECT_EQ(roll.content()->origin(), QPointF(800, 600)) << "beat 10 and row 21 stay at the top left";
    EXPECT_EQ(roll.scrollArea()->horizontalScrollBar()->value(), 800);
    EXPECT_EQ(roll.content()->documentSize().width(), 64 * 80);

    // Steps that land between pixels come back exactly: the origin is no
    // whole number of pixels in between.
    zoom(model, roll, 40, 6);
    roll.content()->scrollTo(QPointF(1001, 201));
    double pointsPerBeat = 40;
    double rowHeight = 6;
    for (const double factor : { 1.25, 1.25, 1.25, 1.25, 1.25, 0.8, 0.8, 0.8, 0.8, 0.8 }) {
        pointsPerBeat *= factor;
        rowHeight *= factor;
        zoom(model, roll, pointsPerBeat, rowHeight);
    }
    ASSERT_DOUBLE_EQ(model.viewport().pointsPerBeat(), 40);
    ASSERT_DOUBLE_EQ(model.viewport().rowHeight(), 6);
    EXPECT_NEAR(roll.content()->origin().x(), 1001, 1e-9);
    EXPECT_NEAR(roll.content()->origin().y(), 201, 1e-9);
}

TEST_F(PianoRollHostTest, ScrollingMovesTheKeysAndTheRuler)
{
    MIDIEditorModel model(nullptr);
    PianoRollHost& roll = show(QSize(700, 500), model);
    zoom(model, roll, 100, 14); // 1600 pt of sequence: room to scroll
    const QImage keysBefore = roll.keys()->grab().toImage();
    const QImage rulerBefore = roll.ruler()->grab().toImage();

    roll.scrollArea()->horizontalScrollBar()->setValue(400);
    roll.scrollArea()->verticalScrollBar()->setValue(roll.scrollArea()->verticalScrollBar()->value() - 140);
    EXPECT_EQ(roll.content()->origin().x(), 400);
    const QImage keysAfter = roll.keys()->grab().toImage();
    const QImage rulerAfter = roll.ruler()->grab().toImage();

    // Bar 2's line (x 400 of the grid) moves from 400 to the ruler's left edge;
    // every key moves down by ten rows.
    EXPECT_EQ(rulerBefore.pixelColor(400, 2), rulerAfter.pixelColor(0, 2));
    EXPECT_NE(rulerBefore.pixelColor(400, 2), rulerBefore.pixelColor(402, 2));
    EXPECT_FALSE(keysBefore == keysAfter);
    for (int y = 0; y + 140 < keysAfter.height(); y += 7)
        EXPECT_EQ(keysBefore.pixelColor(20, y), keysAfter.pixelColor(20, y + 140)) << y;
}

TEST_F(PianoRollHostTest, TheModelsHookDoesNotKeepTheHostAlive)
{
    MIDIEditorModel model(nullptr);
    show(QSize(400, 300), model);
    host.reset();
    model.viewport().setVisibleSize(300, 200); // announces through the hook
    model.selectAll();
    SUCCEED();
}

TEST_F(PianoRollHostTest, ARealFileOpensOnItsNotes)
{
    const QString path = QDir(QStringLiteral(TIDEWHELK_OPENMSX_DIR)).filePath(QStringLiteral("ultimate_run.mid"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString() << " is missing: scripts/bootstrap installs openttd-openmsx";
    const MIDISequence sequence = MIDISequence::readMIDIFile(file.readAll(), QStringLiteral("ultimate_run"));
    ASSERT_FALSE(sequence.notes.empty());
    PluginModuleInstance slot;
    slot.setMIDISequence(sequence);
    MIDIEditorModel model(&slot);
    PianoRollHost& roll = show(QSize(1000, 600), model);

    const MIDIPitchRange range = sequence.pitchRange();
    const double expected
        = pianoRollFirstScrollY(model.notes(), model.viewport().rowHeight(), roll.content()->visibleSize().height());
    EXPECT_DOUBLE_EQ(roll.content()->origin().y(), expected);
    // The middle of the pitch range shows.
    const QRectF visible = roll.content()->visibleRect();
    const double middle = (127 - double(range.lowest + range.highest) * 0.5) * model.viewport().rowHeight();
    EXPECT_TRUE(visible.top() <= middle && middle <= visible.bottom()) << range.lowest << "…" << range.highest;
    // The whole file fits the width at the fit zoom, or 8 points per beat at least.
    EXPECT_GE(model.viewport().pointsPerBeat(), 8);
    EXPECT_GE(roll.content()->documentSize().width(), visible.width());
}
