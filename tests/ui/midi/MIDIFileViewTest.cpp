#include "support/ScriptedFileDialogs.h"
#include "ui/parameters/ParametersTestSupport.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "core/PreferenceStore.h"
#include "ui/midi/MIDIFilePreview.h"
#include "ui/midi/MIDIFileView.h"
#include "ui/theme/DropTarget.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QFutureWatcher>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<QMimeData> urlData(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

std::unique_ptr<QMimeData> textData(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

MIDISequence groove(double lengthBeats = 16)
{
    return { QStringLiteral("Groove"), { { 0, 1, 60, 127 }, { 1, 1, 64, 1 }, { 2, 2, 67, 100 } }, lengthBeats };
}

// The box in a shown window 340 points wide, the fade off.
class MIDIFileViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerThemeFonts();
        DropTarget::setAnimated(false);
        view = new MIDIFileView(colors);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(view);
        layout->addStretch(1);
        window.setAutoFillBackground(true);
        window.setPalette(ThemePalette::darkScheme());
        window.resize(340, 240);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override { DropTarget::setAnimated(true); }

    // Sends a drag entering the box; answers whether the box takes it.
    bool enter(const QMimeData& data)
    {
        QDragEnterEvent event(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(view, &event);
        return event.isAccepted();
    }

    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(view, &event);
    }

    // Qt hands a drop to the widget that took the drag's entry. The entry of a
    // file makes the box that widget, so the drop's own check decides even for
    // data whose entry the box refuses.
    bool drop(const QMimeData& data)
    {
        enter(*urlData({ QUrl::fromLocalFile("/music/entered.mid") }));
        QDropEvent event(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(view, &event);
        return event.isAccepted();
    }

    void click(QPointF at) { Pointer(*view).click(at); }

    // The box as drawn over the window, in its own points.
    QImage picture() { return window.grab(view->geometry()).toImage(); }

    // Border pixels along the middle of the top edge: how many of them are
    // drawn in the border's colour and how many show the fill.
    std::pair<int, int> topEdge(const QColor& border)
    {
        const QImage image = picture();
        int drawn = 0;
        int gaps = 0;
        for (int x = 30; x < image.width() - 30; ++x) {
            if (image.pixelColor(x, 0) == border)
                ++drawn;
            else
                ++gaps;
        }
        return { drawn, gaps };
    }

    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    QWidget window;
    MIDIFileView* view = nullptr;
};

} // namespace

TEST_F(MIDIFileViewTest, TheEmptyFaceOpensTheChoosePanelAndTheLoadedFaceDoesNot)
{
    QSignalSpy files(view, &MIDIFileView::fileChosen);
    EXPECT_FALSE(view->hasSequence());
    EXPECT_EQ(view->height(), 112);
    EXPECT_FALSE(view->previewArea()->isVisible());
    const auto [dashes, gaps] = topEdge(ThemePalette::line);
    EXPECT_GT(dashes, 50);
    EXPECT_GT(gaps, 20) << "dashed";

    struct Case {
        std::optional<QString> answer;
        int calls;
    };
    for (const Case& c : { Case { QStringLiteral("/music/A.MID"), 1 }, Case { std::nullopt, 0 } }) {
        files.clear();
        ScriptedFileDialogs dialogs({ c.answer });
        // Anywhere in the box, on release.
        Pointer(*view).press(QPointF(300, 100));
        EXPECT_TRUE(dialogs.requests.empty());
        Pointer(*view).release(QPointF(300, 100));
        ASSERT_EQ(dialogs.requests.size(), 1u);
        const FileDialogRequest& request = dialogs.requests.front();
        EXPECT_EQ(request.kind, FileDialogRequest::Kind::open);
        EXPECT_EQ(request.prompt, "Choose");
        EXPECT_EQ(request.nameFilters, QStringList { "MIDI Files (*.mid *.midi *.MID *.MIDI)" });
        ASSERT_EQ(files.size(), c.calls);
        if (c.calls) {
            EXPECT_EQ(files.front().front().toUrl(), QUrl::fromLocalFile(*c.answer));
        }
    }

    view->setSequence(groove(), false);
    EXPECT_EQ(view->height(), 8 + 110 + 4 + 18 + 8);
    const auto [solid, none] = topEdge(ThemePalette::line);
    EXPECT_EQ(none, 0) << "solid";
    ScriptedFileDialogs dialogs({ QStringLiteral("/music/B.mid") });
    click(QPointF(view->width() / 2.0, 4));
    click(view->previewArea()->geometry().center());
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(files.size(), 0);
}

TEST_F(MIDIFileViewTest, ADragOfAFileTurnsTheBoxBlueUntilItLeaves)
{
    const QPoint inside(40, 10);
    // A point of the top edge where the empty face's dashed border is drawn.
    QPoint border(30, 0);
    while (border.x() < view->width() && picture().pixelColor(border) != ThemePalette::line)
        border.rx() += 1;
    const QColor idle = picture().pixelColor(inside);
    EXPECT_EQ(idle, ThemePalette::well);
    const QColor idleBorder = picture().pixelColor(border);

    const std::unique_ptr<QMimeData> file = urlData({ QUrl::fromLocalFile("/music/x.wav") });
    QColor targetedFill;
    for (bool loaded : { false, true }) {
        SCOPED_TRACE(loaded ? "loaded" : "empty");
        view->setSequence(loaded ? std::optional(groove()) : std::nullopt, false);
        ASSERT_TRUE(enter(*file));
        EXPECT_TRUE(view->isTargeted());
        const QImage targeted = picture();
        targetedFill = targeted.pixelColor(inside);
        // The blue at 12 % over the window behind the box.
        EXPECT_GT(targetedFill.blue(), targetedFill.red() + 10);
        EXPECT_NE(targetedFill, idle);
        EXPECT_EQ(targeted.pixelColor(border), ThemePalette::blue);

        leave();
        EXPECT_FALSE(view->isTargeted());
        EXPECT_EQ(picture().pixelColor(inside), idle);
        EXPECT_EQ(picture().pixelColor(border), idleBorder);
    }

    // With the fade on, the colours move over and arrive where the switched-off
    // fade jumps to.
    DropTarget::setAnimated(true);
    enter(*file);
    EXPECT_EQ(picture().pixelColor(inside), idle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picture().pixelColor(inside) == targetedFill; }));
    leave();
    EXPECT_TRUE(QTest::qWaitFor([&] { return picture().pixelColor(inside) == idle; }));
}

TEST_F(MIDIFileViewTest, DropsTakeTheFirstLocalFileAfterTheDropReturns)
{
    QSignalSpy files(view, &MIDIFileView::fileChosen);
    const QUrl wav = QUrl::fromLocalFile("/music/x.wav");
    const QUrl mid = QUrl::fromLocalFile("/music/y.mid");
    const QUrl remote("http://example.com/z.mid");
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        std::optional<QUrl> file;
    };
    Case cases[] = {
        { "a WAV is taken: the reader refuses it later", urlData({ wav }), wav },
        { "two files: the first", urlData({ mid, wav }), mid },
        { "a remote location", urlData({ remote }), std::nullopt },
        { "a remote location first", urlData({ remote, mid }), std::nullopt },
        { "a path as text", textData(mid.toLocalFile()), std::nullopt },
        { "no items", urlData({}), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.clear();
        EXPECT_EQ(enter(*c.data), c.file.has_value());
        EXPECT_EQ(view->isTargeted(), c.file.has_value());
        EXPECT_EQ(drop(*c.data), c.file.has_value());
        EXPECT_FALSE(view->isTargeted());
        EXPECT_EQ(files.size(), 0) << "not inside the drop";
        QCoreApplication::processEvents();
        ASSERT_EQ(files.size(), c.file ? 1 : 0);
        if (c.file) {
            EXPECT_EQ(files.front().front().toUrl(), *c.file);
        }
    }

    // A box gone before the call comes round calls nothing.
    drop(*urlData({ mid }));
    delete view;
    view = nullptr;
    QCoreApplication::processEvents();
}

TEST_F(MIDIFileViewTest, TheLoadedFacePreviewsSummarisesAndRemoves)
{
    QSignalSpy clears(view, &MIDIFileView::clearRequested);
    view->setSequence(groove(), false);
    EXPECT_EQ(view->summary(), "Groove · 3 notes · 4 bars");
    EXPECT_TRUE(view->previewArea()->isVisible());
    EXPECT_EQ(view->previewArea()->height(), 110);
    EXPECT_EQ(view->preview()->height(), 96);
    QAbstractButton& remove = *view->removeButton();
    EXPECT_EQ(remove.toolTip(), "Remove the MIDI file");
    view->setSequence(groove(), true);
    EXPECT_EQ(remove.toolTip(), "Remove all MIDI notes");
    Pointer(remove).click(QRectF(remove.rect()).center());
    EXPECT_EQ(clears.size(), 1);

    // The notes in the accent, read at paint: velocity 127 opaque.
    MIDIFilePreview& preview = *view->preview();
    const auto noteCentre = [&] {
        const MIDINote& loud = preview.geometry()->sequence().notes.front();
        return preview.geometry()->noteShape(loud).rect.center().toPoint();
    };
    EXPECT_EQ(preview.grab().toImage().pixelColor(noteCentre()), colors.accent());
    colors.applyHexes({ 0xFF2D55, 0xFF9500, 0x30D158 }, QStringLiteral("custom"), false);
    EXPECT_EQ(preview.grab().toImage().pixelColor(noteCentre()), QColor(0xFF2D55));

    // 64 beats scroll; the drawing follows the view's width.
    view->setSequence(groove(64), false);
    const int visible = view->previewArea()->viewport()->width();
    EXPECT_EQ(visible, view->width() - 16);
    EXPECT_EQ(preview.width(), 1792);
    EXPECT_EQ(view->previewArea()->horizontalScrollBar()->maximum(), 1792 - visible);
    window.resize(2000, 240);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.width(), view->previewArea()->viewport()->width());
    EXPECT_EQ(view->previewArea()->horizontalScrollBar()->maximum(), 0);

    // 10⁹ beats: the widest widget, scrolled to its end, paints.
    view->setSequence(groove(1e9), false);
    EXPECT_EQ(preview.width(), static_cast<int>(MIDIFilePreviewGeometry::maximumWidth));
    QScrollBar& bar = *view->previewArea()->horizontalScrollBar();
    bar.setValue(bar.maximum());
    EXPECT_FALSE(view->previewArea()->viewport()->grab().isNull());

    view->setSequence(std::nullopt, false);
    EXPECT_FALSE(view->previewArea()->isVisible());
    EXPECT_EQ(view->height(), 112);
}

TEST_F(MIDIFileViewTest, AMergedDenseDrawingPaintsAsTheStrongestNoteOfEachPlaceAlone)
{
    // Three places, 12,000 notes stacked on each with mixed velocities: more
    // notes than the drawing has pixels, so they are merged. Painted one by
    // one they would pile up more opaque than any of them.
    const std::vector<MIDINote> places { { 0, 1, 60, 127 }, { 1, 1, 64, 40 }, { 2, 2, 67, 100 } };
    MIDISequence dense { QStringLiteral("Dense"), {}, 4 };
    for (const MIDINote& place : places) {
        for (int i = 0; i < 12'000; ++i)
            dense.notes.push_back({ place.start, place.duration, place.pitch, place.velocity * (i % 5) / 4 });
    }
    MIDISequence::sortNotes(dense.notes);
    MIDIFilePreview& preview = *view->preview();
    view->setSequence(dense, false);
    ASSERT_GT(dense.notes.size(), size_t(preview.width() * preview.height()));
    const QImage merged = preview.grab().toImage();
    view->setSequence(MIDISequence { QStringLiteral("Sparse"), places, 4 }, false);
    const QImage alone = preview.grab().toImage();
    ASSERT_EQ(merged.size(), alone.size());

    // Equal inside each note and away from it; only the anti-aliased edges
    // and rounded corners of the single shapes may differ.
    int compared = 0;
    for (int y = 0; y < alone.height(); ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            const QRectF pixel(x, y, 1, 1);
            bool inside = false;
            bool nearEdge = false;
            for (const MIDINote& place : places) {
                const QRectF rect = preview.geometry()->noteShape(place).rect;
                inside = inside || rect.adjusted(2, 1, -2, -1).contains(pixel);
                nearEdge = nearEdge || rect.adjusted(-1, -1, 1, 1).intersects(pixel);
            }
            if (!inside && nearEdge)
                continue;
            ++compared;
            ASSERT_EQ(merged.pixelColor(x, y), alone.pixelColor(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(compared, alone.width() * alone.height() / 2);
}

TEST_F(MIDIFileViewTest, ADenseDrawingPaintsTheSamePixelsWhenPaintedAgain)
{
    // A million-note sort of file in small: more notes than pixels, so the
    // notes are merged once and the merged picture is kept. Whatever is
    // painted again, the pixels are those of a box that never kept anything.
    MIDISequence dense { QStringLiteral("Dense"), {}, 8 };
    for (int i = 0; i < 60'000; ++i)
        dense.notes.push_back({ (i % 128) / 16.0, 1 + (i % 3) / 4.0, 40 + (i * 7) % 40, (i * 13) % 128 });
    MIDISequence::sortNotes(dense.notes);
    MIDIFilePreview& preview = *view->preview();
    view->setSequence(dense, false);
    ASSERT_GT(dense.notes.size(), size_t(preview.width() * preview.height()));

    // What a preview paints, over black.
    const auto drawing = [](QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    // The same drawing in a preview of its own that has painted nothing yet.
    const auto fresh = [&] {
        MIDIFilePreview other(colors);
        other.setVisibleWidth(preview.width());
        other.setSequence(dense);
        EXPECT_EQ(other.size(), preview.size());
        return drawing(other);
    };
    const QImage first = drawing(preview);
    EXPECT_EQ(drawing(preview), first);
    EXPECT_EQ(first, fresh());

    // A new accent colours the kept picture anew.
    colors.applyHexes({ 0xE04040, 0x40E040, 0x4040E0 }, QStringLiteral("custom"), false);
    const QImage recoloured = drawing(preview);
    EXPECT_NE(recoloured, first);
    EXPECT_EQ(recoloured, fresh());

    // A part painted alone, then the whole again.
    preview.repaint(QRect(10, 0, 40, 96));
    EXPECT_EQ(drawing(preview), recoloured);

    // Another file is drawn anew.
    dense.notes.resize(dense.notes.size() / 2);
    view->setSequence(dense, false);
    EXPECT_EQ(drawing(preview), fresh());
}

// A sequence of more notes than are indexed at once is indexed on a thread of
// its own: the summary, the width and the beat lines are there at once, the
// notes once indexed. Of sequences handed over one after another, the last is
// drawn, whichever way it was indexed.
TEST_F(MIDIFileViewTest, ALargeSequenceIsIndexedAsideAndTheLatestIsDrawn)
{
    const auto large = [](int extra) {
        MIDISequence sequence { QStringLiteral("Large"), {}, 64 };
        const auto count = static_cast<int>(MIDIFilePreview::notesIndexedAtOnce) + extra;
        for (int i = 0; i < count; ++i)
            sequence.notes.push_back({ (i % 256) / 4.0, 0.25, 36 + i % 48, 1 + i % 127 });
        MIDISequence::sortNotes(sequence.notes);
        return sequence;
    };
    const MIDISequence first = large(1);
    MIDIFilePreview& preview = *view->preview();
    QSignalSpy indexed(&preview, &MIDIFilePreview::notesIndexed);
    view->setSequence(first, false);
    EXPECT_EQ(view->summary(), "Large · 65537 notes · 16 bars");
    EXPECT_EQ(preview.width(), 64 * 28);
    const QImage linesOnly = preview.grab().toImage();
    ASSERT_TRUE(indexed.wait(60'000));
    EXPECT_FALSE(preview.isIndexing());
    EXPECT_EQ(preview.geometry()->sequence(), first);
    const QRectF visible(0, 0, 300, MIDIFilePreviewGeometry::height);
    EXPECT_EQ(preview.geometry()->notesMeeting(visible), MIDIFilePreviewGeometry(first, preview.width()).notesMeeting(visible));
    EXPECT_NE(preview.grab().toImage(), linesOnly);

    // Two in a row: only the second is drawn.
    const MIDISequence second = large(7);
    view->setSequence(first, false);
    view->setSequence(second, false);
    ASSERT_TRUE(indexed.wait(60'000));
    EXPECT_EQ(preview.geometry()->sequence(), second);
    EXPECT_EQ(indexed.size(), 2);

    // A small one after a large one: the large one's index, done later, is dropped.
    view->setSequence(first, false);
    view->setSequence(groove(), false);
    EXPECT_FALSE(preview.isIndexing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.findChildren<QFutureWatcherBase*>().isEmpty(); }, 60'000));
    EXPECT_EQ(preview.geometry()->sequence(), groove());
    EXPECT_EQ(indexed.size(), 2);
}
