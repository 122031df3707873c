/*
 * Draws the sample box, empty or loaded, and turns clicks and drops into the callbacks given at
 * construction. loadedLayout works out the column from the present size and source; painting, the
 * hit test of the name and the geometry of the waveform child all take it from there, so they
 * agree. A new source or size therefore has to pass through layoutContent, which moves the child.
 * While a sound plays, a timer polls the playback callback and hands the result to the waveform.
 */
#include "ui/source/DropZoneView.h"

#include "app/services/FileDialogs.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "engine/AudioFileImport.h"
#include "ui/source/SourceDrop.h"
#include "ui/source/WaveformView.h"
#include "ui/theme/SymbolIcon.h"

#include <QApplication>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace {

constexpr double symbolSize = 30;
constexpr double minimumSymbolSize = 12;
constexpr double spacing = 6;
constexpr double chipPaddingX = 8;
constexpr double chipPaddingY = 3;
constexpr double chipRadius = 6;

QFont nameFont()
{
    return themeFont(ThemeFontWeight::everyday, 12);
}

QFont durationFont()
{
    return themeFont(ThemeFontWeight::everyday, 11);
}

// The platform's secondary label colour.
QColor secondaryLabel()
{
    return ThemePalette::secondaryText;
}

} // namespace

DropZoneView::DropZoneView(Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , highlight_(ThemePalette::blue)
    , dropTarget_(new DropTarget(*this,
          { .accepts = [](const QDropEvent& drag) { return SourceDrop::isAcceptable(drag.mimeData(), drag.source()); },
              .drop = [this](QDropEvent& drop) { takeDrop(drop); } }))
    , waveform_(new WaveformView(this))
{
    // No least height: the source panel at its smallest leaves the zone a
    // few dozen points over the play/stop row, and the box shrinks to them
    // whole, its content giving way.
    setMinimumSize(120, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    waveform_->hide();
    frameTimer_.setInterval(frameInterval);
    connect(&frameTimer_, &QTimer::timeout, this, &DropZoneView::updatePlaybackLine);
}

void DropZoneView::setSource(std::optional<SourceSample> source)
{
    // Stored first, because the layout and the playback line below read it. Without a source the
    // waveform gets an empty list of peaks and layoutContent hides it.
    source_ = std::move(source);
    waveform_->setPeaks(source_ ? source_->waveform : std::vector<float> {});
    layoutContent();
    updatePlaybackLine();
    update();
}

void DropZoneView::setFocused(bool focused)
{
    if (isFocused_ == focused)
        return;
    isFocused_ = focused;
    update();
}

void DropZoneView::setUsedPart(double start, double end)
{
    waveform_->setUsedPart(start, end);
}

void DropZoneView::setReversed(bool reversed)
{
    waveform_->setReversed(reversed);
}

void DropZoneView::setPlaying(bool playing)
{
    if (playing)
        frameTimer_.start();
    else
        frameTimer_.stop();
    // Reads the position at once, without waiting for the first tick, and once more after a stop,
    // when no further tick would correct the line.
    updatePlaybackLine();
}

void DropZoneView::setHighlight(const QColor& color)
{
    highlight_ = color;
    waveform_->setColor(color);
    update();
}

void DropZoneView::updatePlaybackLine()
{
    // Stays empty without a source or a callback, and is passed on even then, so that a line from
    // earlier does not remain.
    std::optional<double> fraction;
    if (source_ && actions_.playbackFraction)
        fraction = actions_.playbackFraction(source_->sound.id);
    waveform_->setPlaybackFraction(fraction);
}

QRectF DropZoneView::boxRect() const
{
    return QRectF(rect()).adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
}

QRectF DropZoneView::contentRect() const
{
    const double margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    const double inset = borderWidth + margin;
    // A short box keeps half its height for the content.
    const QRectF box = boxRect();
    // With a style margin of 9 the inset is 11: a box 200 high uses 11 at the top and bottom,
    // while one 30 high uses 30 / 4 = 7.5 and keeps 15 for the content. The inner max covers a
    // widget lower than its two outer margins, where the box height is negative.
    const double insetY = std::min(inset, std::max(box.height(), 0.0) / 4);
    return box.adjusted(inset, insetY, -inset, -insetY);
}

DropZoneView::LoadedLayout DropZoneView::loadedLayout() const
{
    const QRectF content = contentRect();
    const QFontMetricsF nameMetrics(nameFont());
    const double nameHeight = nameMetrics.height() + 2 * chipPaddingY;
    const double durationHeight = QFontMetricsF(durationFont()).height();
    bool showsName = source_.has_value();
    bool showsDuration = showsName;
    // Captures the flags by reference, so each call below counts only the lines still shown. Every
    // line brings the spacing above it.
    const auto linesHeight = [&] {
        return (showsName ? spacing + nameHeight : 0) + (showsDuration ? spacing + durationHeight : 0);
    };
    // A short box gives up the waveform's height first, then the duration,
    // then the name, so that everything shown stays inside it.
    if (content.height() - linesHeight() < minimumWaveformHeight)
        showsDuration = false;
    // Measured again without the duration. Say the name takes 27 with its spacing and the duration
    // 20: a content height of 60 leaves 13, so the duration goes; then 60 - 27 = 33 is enough and
    // the name stays.
    if (content.height() - linesHeight() < minimumWaveformHeight)
        showsName = false;
    // The waveform takes what the lines leave, up to its full 70. With 47 for the lines and a
    // height of 150, 103 is left, the waveform gets 70, and the spare 33 is split so that the
    // column starts 16.5 down.
    const double waveform = std::clamp(content.height() - linesHeight(), 0.0, waveformHeight);
    double top = content.top() + std::max(0.0, (content.height() - waveform - linesHeight()) / 2);

    LoadedLayout layout;
    layout.waveform = QRectF(content.left(), top, content.width(), waveform);
    top += waveform;
    if (showsName) {
        const double maxText = std::max(0.0, content.width() - 2 * chipPaddingX);
        // The chip hugs a short name; a long one is held to the content width and shortened when
        // painted.
        const double text = std::min(nameMetrics.horizontalAdvance(source_->fileName), maxText);
        const double width = text + 2 * chipPaddingX;
        layout.fileName = QRectF(content.center().x() - width / 2, top + spacing, width, nameHeight);
        top = layout.fileName.bottom();
    }
    if (showsDuration)
        layout.duration = QRectF(content.left(), top + spacing, content.width(), durationHeight);
    return layout;
}

QRectF DropZoneView::fileNameRect() const
{
    return loadedLayout().fileName;
}

void DropZoneView::layoutContent()
{
    const QRect waveform = loadedLayout().waveform.toRect();
    waveform_->setGeometry(waveform);
    // Tests the rounded rectangle, since that is the geometry the child really gets.
    waveform_->setVisible(source_.has_value() && !waveform.isEmpty());
}

void DropZoneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void DropZoneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    if (box.height() <= 0)
        return;
    // A low box cannot hold the full corner: at a height of 16 the radius drops from 12 to 8.
    // mouseReleaseEvent repeats this sum so that clicks match the painted shape.
    const double radius = std::min(cornerRadius, box.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, mixColors(ThemePalette::well, withAlpha(highlight_, 0.12), dropTarget_->tint()));

    QPen border(mixColors(ThemePalette::line, highlight_, dropTarget_->tint()), borderWidth);
    border.setMiterLimit(10);
    if (!source_) {
        // Pen dashes count in line widths: 6 pt on, 4 pt off.
        border.setDashPattern({ 6 / borderWidth, 4 / borderWidth });
        // Qt's default square cap would lengthen each dash by half the pen width at both ends,
        // turning 6 on and 4 off into 8 on and 2 off.
        border.setCapStyle(Qt::FlatCap);
    }
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the path moves in by half the width to keep the whole
    // border inside the box; the radius shrinks by the same amount to stay parallel to the outer
    // edge.
    const double inset = borderWidth / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);

    const QRectF content = contentRect();
    if (!source_) {
        // A short box gives up the line of file types first, then shrinks the
        // symbol, down to none.
        const QFontMetricsF metrics(nameFont());
        const bool showsTypes = content.height() >= symbolSize + spacing + metrics.height();
        const double symbol = std::min(symbolSize, content.height());
        if (symbol < minimumSymbolSize)
            return;
        const double column = showsTypes ? symbol + spacing + metrics.height() : symbol;
        const double top = content.top() + (content.height() - column) / 2;
        paintSymbol(painter, QStringLiteral("waveform.badge.plus"),
            QRectF(content.center().x() - symbol / 2, top, symbol, symbol),
            mixColors(secondaryLabel(), highlight_, dropTarget_->tint()));
        if (!showsTypes)
            return;
        painter.setFont(nameFont());
        painter.setPen(secondaryLabel());
        // symbolSize is right here although the symbol may shrink: the types are shown only when
        // there is room for the full symbol.
        painter.drawText(QRectF(content.left(), top + symbolSize + spacing, content.width(), metrics.height()),
            Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral(".wav / .aif"));
        return;
    }

    const LoadedLayout layout = loadedLayout();
    // The layout drops the duration before the name, so without a name there is no duration to
    // draw either.
    if (layout.fileName.isEmpty())
        return;
    const QRectF chip = layout.fileName;
    if (isFocused_) {
        QPainterPath chipShape;
        chipShape.addRoundedRect(chip, chipRadius, chipRadius);
        painter.fillPath(chipShape, withAlpha(highlight_, 0.25));
    }
    painter.setFont(nameFont());
    painter.setPen(ThemePalette::text);
    const QRectF nameRect = chip.adjusted(chipPaddingX, chipPaddingY, -chipPaddingX, -chipPaddingY);
    // The width went through adding and subtracting the padding, and the half point absorbs the
    // rounding; without it a name that fits exactly could be elided.
    const QString shown
        = QFontMetricsF(nameFont()).elidedText(source_->fileName, Qt::ElideMiddle, nameRect.width() + 0.5);
    painter.drawText(nameRect, Qt::AlignCenter | Qt::TextSingleLine, shown);

    if (layout.duration.isEmpty())
        return;
    painter.setFont(durationFont());
    painter.setPen(secondaryLabel());
    painter.drawText(layout.duration, Qt::AlignCenter | Qt::TextSingleLine, source_->durationText());
}

void DropZoneView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    // The name lies inside the box, so it is tested first and returns; otherwise a click on it
    // would open the panel as well. Without a source the rectangle is empty and contains no point.
    if (fileNameRect().contains(point)) {
        if (actions_.onSelect)
            actions_.onSelect();
        return;
    }
    const QRectF box = boxRect();
    const double radius = std::min(cornerRadius, box.height() / 2);
    // Tests the rounded shape and not its bounding rectangle, so a click in a corner outside the
    // curve does nothing.
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (shape.contains(point))
        chooseFile();
}

void DropZoneView::chooseFile()
{
    QStringList patterns;
    for (const QString& extension : supportedAudioExtensions())
        patterns.push_back(QStringLiteral("*.") + extension);
    // Sorting makes the filter text independent of the order in which the extensions arrive: wav
    // and aif give "Audio Files (*.aif *.wav)".
    patterns.sort();
    const std::optional<QString> file = chooseFileToOpen(
        {}, {}, { QStringLiteral("Audio Files (%1)").arg(patterns.join(QLatin1Char(' '))) }, QStringLiteral("Open"));
    // A chosen file takes the same callback as dropped ones, as a list of one. Without a choice
    // nothing is called.
    if (file && actions_.onFilesDropped)
        actions_.onFilesDropped({ QUrl::fromLocalFile(*file) });
}

void DropZoneView::takeDrop(QDropEvent& event)
{
    // Always reported as taken, whatever its items turn out to be.
    event.acceptProposedAction();
    const SourceDrop drop = SourceDrop::decide(*event.mimeData(), event.source(), false);
    // A render wins over files: when the drop names one, its files are not looked at, even if no
    // render callback is set.
    if (drop.render) {
        if (actions_.onRenderDropped)
            actions_.onRenderDropped(*drop.render);
    } else if (!drop.files.isEmpty() && actions_.onFilesDropped) {
        actions_.onFilesDropped(drop.files);
    }
}
