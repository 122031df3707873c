/*
 * Builds the row of source-mode tabs and handles their painting, clicks and drops. A click only
 * reports the mode through the setMode action; the current tab changes when the owner calls
 * SourceModeTabs::setMode, which passes the result to the tabs. Drops go through SourceDrop: the
 * enter event decides whether to light the tab up, and the drop event picks the render or file and
 * hands it to the matching handler.
 */
#include "ui/source/SourceModeTabs.h"

#include "app/theme/ThemePalette.h"
#include "ui/source/SourceDrop.h"
#include "ui/theme/SymbolIcon.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

SourceModeTabs::SourceModeTabs(Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (SourceMode mode : allSourceModes) {
        // Only the sample tab takes drops.
        const bool takesDrops = mode == SourceMode::sample;
        // The handlers are copied rather than moved, because actions_ stays in use for the clicks.
        auto* tab = new SourceModeTab(mode, takesDrops ? actions_.onDropFile : nullptr,
            takesDrops ? actions_.onDropRender : nullptr, this);
        connect(tab, &QAbstractButton::clicked, this, [this, mode] {
            if (actions_.setMode)
                actions_.setMode(mode);
        });
        row->addWidget(tab, 0, Qt::AlignVCenter);
        // Indexed by the mode's value, which has to stay within the array's three entries; tab()
        // looks up the same way.
        tabs_[static_cast<size_t>(mode)] = tab;
    }
    // Has to follow the loop, since setMode dereferences the tab pointers that the loop fills in.
    setMode(SourceMode::sample);
}

void SourceModeTabs::setMode(SourceMode mode)
{
    mode_ = mode;
    for (SourceModeTab* tab : tabs_)
        tab->setCurrent(tab->sourceMode() == mode);
}

SourceModeTab& SourceModeTabs::tab(SourceMode mode) const
{
    return *tabs_[static_cast<size_t>(mode)];
}

bool SourceModeTabs::isSampleTabTargeted() const
{
    return tab(SourceMode::sample).isTargeted();
}

QString SourceModeTabs::symbol(SourceMode mode)
{
    switch (mode) {
    case SourceMode::sample:
        return QStringLiteral("waveform.path");
    case SourceMode::instrument:
        return QStringLiteral("music.note.list");
    case SourceMode::browser:
        return QStringLiteral("folder");
    }
    return {};
}

QString SourceModeTabs::tooltip(SourceMode mode)
{
    switch (mode) {
    case SourceMode::sample:
        return QStringLiteral("Sample (drop a sound here to use it in the sampler)");
    case SourceMode::instrument:
        return QStringLiteral("Instrument");
    case SourceMode::browser:
        return QStringLiteral("File browser");
    }
    return {};
}

SourceModeTab::SourceModeTab(SourceMode mode, std::function<void(const QUrl&)> onDropFile,
    std::function<void(const QUuid&)> onDropRender, QWidget* parent)
    : QAbstractButton(parent)
    , mode_(mode)
    , onDropFile_(std::move(onDropFile))
    , onDropRender_(std::move(onDropRender))
{
    setToolTip(SourceModeTabs::tooltip(mode));
    // Without a handler the tab refuses drags, which is how the tabs built with two null handlers
    // stay out of drag and drop.
    setAcceptDrops(onDropFile_ || onDropRender_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

void SourceModeTab::setCurrent(bool current)
{
    if (isCurrent_ == current)
        return;
    isCurrent_ = current;
    update();
}

QColor SourceModeTab::faceColor() const
{
    if (isTargeted_) {
        // A copy, so that the alpha set below does not alter the shared palette colour.
        QColor blue = ThemePalette::blue;
        blue.setAlphaF(0.5f);
        return blue;
    }
    return isCurrent_ ? ThemePalette::controlRaised : ThemePalette::control;
}

QColor SourceModeTab::symbolColor() const
{
    return isCurrent_ ? ThemePalette::text : ThemePalette::secondaryText;
}

QSize SourceModeTab::sizeHint() const
{
    // 22 + 2 * 6 by 13 + 2 * 5 gives 34 by 23 pixels.
    return QSize(static_cast<int>(frameWidth + 2 * paddingX), static_cast<int>(symbolSize + 2 * paddingY));
}

void SourceModeTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(face, faceColor());
    // Centred in floating point: in a 34 by 23 tab the centre is (17, 11.5), so the symbol's
    // square starts at (10.5, 5).
    const QRectF symbolRect(QRectF(rect()).center() - QPointF(symbolSize / 2, symbolSize / 2),
        QSizeF(symbolSize, symbolSize));
    paintSymbol(painter, SourceModeTabs::symbol(mode_), symbolRect, symbolColor());
}

void SourceModeTab::setTargeted(bool targeted)
{
    if (isTargeted_ == targeted)
        return;
    isTargeted_ = targeted;
    update();
}

void SourceModeTab::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptDrops() || !SourceDrop::isAcceptable(event->mimeData(), event->source()))
    {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void SourceModeTab::dragMoveEvent(QDragMoveEvent* event)
{
    // No second check is needed: Qt sends move events only after the enter event was accepted.
    event->acceptProposedAction();
}

void SourceModeTab::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void SourceModeTab::dropEvent(QDropEvent* event)
{
    if (!acceptDrops())
        return;
    // Qt sends no leave event after a drop, so the highlight has to be cleared here.
    setTargeted(false);
    // The tab loads a single sound, so only the first URL of a drop is considered.
    const SourceDrop drop = SourceDrop::decide(*event->mimeData(), event->source(), true);
    event->acceptProposedAction();
    if (drop.render) {
        if (onDropRender_)
            onDropRender_(*drop.render);
    } else if (!drop.files.isEmpty() && onDropFile_) {
        onDropFile_(drop.files.front());
    }
}
