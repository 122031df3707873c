/*
 * Lays out the play and stop buttons on the left and the mode tabs on the right, and keeps the
 * play button's look in step with the playing flag and the mode. Clicks go straight to the
 * callbacks and change nothing here; the owner reports the outcome through setPlaying and setMode.
 * Both store their value and then call updatePlayPause, which derives symbol and tooltip from the
 * two stored values.
 */
#include "ui/source/SourceTransportView.h"

#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeButtonStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

TransportButton::TransportButton(QString symbol, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
{
    setFont(ThemeButtonStyle::font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TransportButton::setSymbol(QString symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = std::move(symbol);
    // A repaint is enough, as the size hint does not depend on the symbol.
    update();
}

QSize TransportButton::sizeHint() const
{
    const QSizeF padded
        = QSizeF(frameWidth, QFontMetricsF(font()).height()).grownBy(ThemeButtonStyle::padding);
    // Rounded up so that a fractional font height does not cut into the padding: 20.3 becomes 21.
    return QSize(static_cast<int>(std::ceil(padded.width())), static_cast<int>(std::ceil(padded.height())));
}

void TransportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ThemeButtonStyle style;
    style.paintFace(painter, rect(), isDown(), isEnabled());
    const QPointF centre = QRectF(rect()).center();
    paintSymbol(painter, symbol_,
        QRectF(centre - QPointF(symbolSize / 2, symbolSize / 2), QSizeF(symbolSize, symbolSize)),
        style.labelColor());
}

SourceTransportView::SourceTransportView(Actions actions, QWidget* parent)
    : QWidget(parent)
    , playPause_(new TransportButton(QStringLiteral("play.fill")))
    , stop_(new TransportButton(QStringLiteral("stop.fill")))
    , tabs_(new SourceModeTabs(std::move(actions.tabs)))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 8);
    row->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(playPause_);
    buttons->addWidget(stop_);
    row->addLayout(buttons);
    // Pushes the tabs to the right edge, never closer than 8 pt to the buttons.
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    row->addWidget(tabs_);

    stop_->setToolTip(QStringLiteral("Stop"));
    // The callback is moved into the connection, which is its only holder from then on; an empty
    // one makes the click do nothing.
    connect(playPause_, &QAbstractButton::clicked, this, [onPlayPause = std::move(actions.onPlayPause)] {
        if (onPlayPause)
            onPlayPause();
    });
    connect(stop_, &QAbstractButton::clicked, this, [onStop = std::move(actions.onStop)] {
        if (onStop)
            onStop();
    });
    updatePlayPause();
}

void SourceTransportView::setMode(SourceMode mode)
{
    mode_ = mode;
    tabs_->setMode(mode);
    updatePlayPause();
}

void SourceTransportView::setSourceEnabled(bool enabled)
{
    // Only the two buttons are switched; the tabs stay usable, so the mode can be changed without
    // a source.
    playPause_->setEnabled(enabled);
    stop_->setEnabled(enabled);
}

void SourceTransportView::setPlaying(bool playing)
{
    isPlaying_ = playing;
    updatePlayPause();
}

void SourceTransportView::updatePlayPause()
{
    // The symbol follows the playing flag alone; only the tooltip names the note.
    playPause_->setSymbol(isPlaying_ ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    if (mode_ == SourceMode::instrument)
        playPause_->setToolTip(QStringLiteral("Play note"));
    else
        playPause_->setToolTip(isPlaying_ ? QStringLiteral("Pause") : QStringLiteral("Play"));
}
