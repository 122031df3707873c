/*
 * Draws the box that takes a MIDI file and lays out its two faces, an empty prompt and a loaded
 * preview with a summary row. State enters through setSequence, which words the summary, hands the
 * sequence to the preview and switches face and height limits; paintEvent then reads hasSequence_
 * to pick the border and decide whether to draw the prompt. A click on the empty face and a drop
 * on either face both end in fileChosen, the click directly and the drop through the event queue.
 * Neither path loads anything, so the face changes only when setSequence is called again.
 */
#include "ui/midi/MIDIFileView.h"

#include "app/services/FileDialogs.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/midi/MIDIFilePreview.h"
#include "ui/midi/MIDIFilePreviewGeometry.h"
#include "ui/theme/SymbolIcon.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// In points. faceSpacing and removeButtonSide also enter the height sum in setSequence, so the
// layout and that sum have to keep using the same values.
constexpr double faceSpacing = 4;
constexpr double emptyFaceSpacing = 6;
constexpr int summarySpacing = 6;
constexpr double removeButtonSide = 18;
constexpr double removeSymbolSize = 14;

QFont promptFont()
{
    return themeFont(ThemeFontWeight::everyday, 12);
}

QFont summaryFont()
{
    return themeFont(ThemeFontWeight::everyday, 11);
}

// The file a drag or drop offers: its first item, when that is a local file.
// Remote locations and plain text are never taken.
std::optional<QUrl> offeredFile(const QMimeData* data)
{
    // Both the accepts callback and takeDrop ask this function, so a drag that lights up the box
    // is judged by the same test when it is dropped. Only the front item counts: a remote URL
    // followed by a local file is refused.
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return std::nullopt;
    return urls.front();
}

// One line of secondary text, shortened in the middle when it does not fit.
// It shows `text`, which its owner keeps and repaints it after changing.
class SummaryLabel : public QWidget {
public:
    // Only a reference to `text` is kept, so a temporary must not be passed; the view passes its
    // summary_ member and calls update() after assigning it.
    SummaryLabel(const QString& text, QWidget* parent)
        : QWidget(parent)
        , text_(text)
    {
        setFont(summaryFont());
        // Ignored leaves the text's length out of the layout, so a long name is elided instead of
        // widening the box. The height is fixed to one line, rounded up so that a fractional font
        // height is not cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(ThemePalette::secondaryText);
        // The half point of slack keeps text whole when it is wider than the label by no more than
        // a rounding fraction.
        const QString shown = QFontMetricsF(font()).elidedText(text_, Qt::ElideMiddle, width() + 0.5);
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    const QString& text_;
};

// A symbol without button chrome, dimmed while pressed.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(QString symbol, QWidget* parent)
        : QAbstractButton(parent)
        , symbol_(std::move(symbol))
    {
        setFixedSize(static_cast<int>(removeButtonSide), static_cast<int>(removeButtonSide));
        // Clicking the button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        // With a side of 18 the centre is (9, 9), and half of 14 is 7, so the symbol fills the
        // square from 2 to 16 on both axes.
        const QPointF centre = QRectF(rect()).center();
        const QPointF half(removeSymbolSize / 2, removeSymbolSize / 2);
        paintSymbol(painter, symbol_, QRectF(centre - half, centre + half), ThemePalette::secondaryText);
    }

private:
    QString symbol_;
};

// The preview's scrolling area, which tells the preview how wide it is.
class PreviewArea : public QScrollArea {
public:
    PreviewArea(MIDIFilePreview* preview, QWidget* parent)
        : QScrollArea(parent)
        , preview_(preview)
    {
        setFrameShape(QFrame::NoFrame);
        // Always showing the horizontal bar keeps the viewport's height the same for short and
        // long sequences.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The preview keeps its own width, which may exceed the viewport's; that difference is
        // what the area scrolls. With true, the area would resize the preview itself.
        setWidgetResizable(false);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setMinimumHeight(static_cast<int>(MIDIFileView::leastPreviewAreaHeight));
        setMaximumHeight(static_cast<int>(MIDIFileView::previewAreaHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        // The area takes ownership of the preview here, which is why the view can create it
        // without a parent.
        setWidget(preview);
        // The box's own fill shows behind the notes; setWidget turns filling on.
        preview->setAutoFillBackground(false);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first, and the width is then read from the viewport rather than from
        // the area, since the viewport is the part the preview can be seen through.
        QScrollArea::resizeEvent(event);
        preview_->setVisibleWidth(viewport()->width());
    }

private:
    MIDIFilePreview* preview_;
};

} // namespace

// The initialisers follow the order of the members: the preview must exist before its area, and
// summary_ and the row before the label that refers to them.
MIDIFileView::MIDIFileView(const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , dropTarget_(new DropTarget(*this,
          { .accepts = [](const QDropEvent& drag) { return offeredFile(drag.mimeData()).has_value(); },
              .drop = [this](QDropEvent& drop) { takeDrop(drop); } }))
    , preview_(new MIDIFilePreview(colors))
    , previewArea_(new PreviewArea(preview_, this))
    , summaryRow_(new QWidget(this))
    , summaryLabel_(new SummaryLabel(summary_, summaryRow_))
    , removeButton_(new SymbolButton(QStringLiteral("xmark.circle.fill"), summaryRow_))
{
    // Maximum makes the size hint the upper limit while still allowing the layout to shrink the
    // box to its minimum height; setSequence supplies both numbers.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* column = new QVBoxLayout(this);
    const int margin = static_cast<int>(padding);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(static_cast<int>(faceSpacing));
    column->addWidget(previewArea_);
    column->addWidget(summaryRow_);
    auto* row = new QHBoxLayout(summaryRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(summarySpacing);
    // The stretch of 1 gives the label all the width the button leaves, pushing the button to the
    // right edge.
    row->addWidget(summaryLabel_, 1, Qt::AlignVCenter);
    row->addWidget(removeButton_, 0, Qt::AlignVCenter);
    connect(removeButton_, &QAbstractButton::clicked, this, &MIDIFileView::clearRequested);

    // Starts on the empty face. It touches the label, button, preview and both rows, so it has to
    // come after they are all built. The height limits set here replace the widget's defaults.
    setSequence(std::nullopt, false);
}

void MIDIFileView::setSequence(std::optional<MIDISequence> sequence, bool isEdited)
{
    // The flag and the summary are taken from the sequence first, because it is moved into the
    // preview below and must not be read after that.
    hasSequence_ = sequence.has_value();
    summary_ = sequence ? midiFileSummary(*sequence) : QString();
    summaryLabel_->update();
    removeButton_->setToolTip(
        isEdited ? QStringLiteral("Remove all MIDI notes") : QStringLiteral("Remove the MIDI file"));
    preview_->setSequence(std::move(sequence));
    previewArea_->setVisible(hasSequence_);
    summaryRow_->setVisible(hasSequence_);

    // The row is as high as its taller part. With a label of at most 18 points, the loaded face is
    // 110 + 4 + 18 = 132, or 148 with the padding, and its least is 56 + 4 + 18 + 16 = 94. The
    // empty face runs from 26 + 16 = 42 to 96 + 16 = 112.
    const double rowHeight = std::max(removeButtonSide, static_cast<double>(summaryLabel_->height()));
    const double content = hasSequence_ ? previewAreaHeight + faceSpacing + rowHeight : emptyFaceHeight;
    const double least = hasSequence_ ? leastPreviewAreaHeight + faceSpacing + rowHeight : leastEmptyFaceHeight;
    const int leastHeight = static_cast<int>(std::ceil(least + 2 * padding));
    const int wholeHeight = static_cast<int>(std::ceil(content + 2 * padding));
    update();
    // The same face again (an edit mark, other notes) keeps the height the
    // layout gave it.
    if (leastHeight == minimumHeight() && wholeHeight == maximumHeight())
        return;
    setMinimumHeight(leastHeight);
    setMaximumHeight(wholeHeight);
    updateGeometry();
    // The whole face at once; a layout that is short of room takes some back
    // on its next pass.
    resize(width(), maximumHeight());
}

QSize MIDIFileView::sizeHint() const
{
    // The maximum height is the whole face as setSequence computed it, so the hint follows the
    // current face without a second calculation.
    return { QWidget::sizeHint().width(), maximumHeight() };
}

void MIDIFileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    // The same tint blends the fill, the border and the prompt's symbol, so all three change
    // together during a drag.
    painter.fillPath(shape, mixColors(ThemePalette::well, withAlpha(ThemePalette::blue, 0.12), dropTarget_->tint()));

    // Stroked inside the edge.
    QPen border(mixColors(ThemePalette::line, ThemePalette::blue, dropTarget_->tint()), borderWidth);
    if (!hasSequence_) {
        // Pen dashes count in line widths: 6 points drawn, 4 left out.
        border.setDashPattern({ 6 / borderWidth, 4 / borderWidth });
        // The default square cap would lengthen each dash by half the pen width at both ends,
        // turning 6 drawn and 4 left out into 8 and 2.
        border.setCapStyle(Qt::FlatCap);
    }
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so a 2 point border needs an inset of 1 to stay inside the
    // widget. The radius shrinks by the same amount, 12 to 11, so that the curve runs parallel to
    // the filled edge.
    const double inset = borderWidth / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
    if (hasSequence_)
        return;

    const QRectF face = box.adjusted(padding, padding, -padding, -padding);
    const QFontMetricsF metrics(promptFont());
    const QString prompt = QStringLiteral("Drop a MIDI file");
    const QColor symbolColor = mixColors(ThemePalette::secondaryText, ThemePalette::blue, dropTarget_->tint());
    painter.setFont(promptFont());
    // The height of symbol, gap and text line decides the arrangement. If the line is 15 high the
    // stack is 26 + 6 + 15 = 47: it fits the full face of 96 but not the least one of 26.
    const double stack = symbolSize + emptyFaceSpacing + metrics.height();
    if (face.height() < stack) {
        // Too low for the symbol above the prompt: side by side.
        const double promptWidth = metrics.horizontalAdvance(prompt);
        // Symbol, gap and prompt are centred as one group. For a prompt 90 wide the group is 122,
        // so it starts 61 left of the centre.
        const double left = face.center().x() - (symbolSize + emptyFaceSpacing + promptWidth) / 2;
        const double middle = face.center().y();
        paintSymbol(painter, QStringLiteral("pianokeys"),
            QRectF(left, middle - symbolSize / 2, symbolSize, symbolSize), symbolColor);
        painter.setPen(ThemePalette::secondaryText);
        // The extra point of width keeps rounding from clipping the last letter.
        painter.drawText(QRectF(left + symbolSize + emptyFaceSpacing, face.top(), promptWidth + 1, face.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, prompt);
        return;
    }
    const double top = face.top() + (face.height() - stack) / 2;
    paintSymbol(painter, QStringLiteral("pianokeys"),
        QRectF(face.center().x() - symbolSize / 2, top, symbolSize, symbolSize), symbolColor);
    painter.setPen(ThemePalette::secondaryText);
    painter.drawText(QRectF(face.left(), top + symbolSize + emptyFaceSpacing, face.width(), metrics.height()),
        Qt::AlignCenter | Qt::TextSingleLine, prompt);
}

void MIDIFileView::mouseReleaseEvent(QMouseEvent* event)
{
    // Acting on release lets the user back out by dragging off the box before letting go.
    if (event->button() != Qt::LeftButton || hasSequence_ || !rect().contains(event->position().toPoint()))
        return;
    chooseFile();
}

void MIDIFileView::chooseFile()
{
    // A cancelled panel gives no path, and then no signal is sent. The patterns list both cases
    // for file systems and dialogs that tell them apart.
    const std::optional<QString> path = chooseFileToOpen(QStringLiteral("Choose a MIDI File"), {},
        { QStringLiteral("MIDI Files (*.mid *.midi *.MID *.MIDI)") }, QStringLiteral("Choose"));
    if (path)
        emit fileChosen(QUrl::fromLocalFile(*path));
}

void MIDIFileView::takeDrop(QDropEvent& event)
{
    const std::optional<QUrl> file = offeredFile(event.mimeData());
    if (!file) {
        // Ignoring the event tells the drag's source that nothing was taken.
        event.ignore();
        return;
    }
    // Taken at once; the owner hears of it once the drop has returned.
    event.acceptProposedAction();
    // The URL is captured by value because the event and its data may be gone when the queued call
    // runs. With `this` as context, the call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this, url = *file] { emit fileChosen(url); }, Qt::QueuedConnection);
}
