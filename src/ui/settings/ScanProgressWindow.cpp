/*
 * Shows how far a plug-in scan has come, in a window that closes only by program. The registry's
 * signals lead to ScanProgressView::refresh, which turns total and remaining into a ScanProgress
 * and passes the result to the bar, the percentage and the detail line. The bar runs its timer
 * only while it is visible without a fraction. The controller owns at most one window and takes it
 * down through dismiss(), which sets the flag that closeEvent checks.
 */
#include "ui/settings/ScanProgressWindow.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "catalogue/PluginRegistry.h"
#include "ui/parameters/TabularText.h"
#include "ui/settings/SettingsControls.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// One switch for all bars. It is read in followAnimation, so a change reaches a bar at its next
// show, hide or new fraction.
bool animates = true;

// The sliding segment's share of the bar, and how far it moves per frame.
constexpr double segmentShare = 0.3;
// At one frame per 16 ms a full pass takes 1 / 0.012, about 83 frames or 1.3 seconds.
constexpr double phaseStep = 0.012;

QLabel* makeLabel(const QString& text, ThemeFontWeight weight, double size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(themeFont(weight, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// ---- Bar

ScanProgressBar::ScanProgressBar(QWidget* parent)
    : QWidget(parent)
    , timer_(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ += phaseStep;
        // Subtracting 1 instead of resetting to 0 keeps the overshoot and so an even pace: from
        // 0.5, the 42nd step gives 1.004, which becomes 0.004.
        if (phase_ > 1)
            phase_ -= 1;
        update();
    });
}

void ScanProgressBar::setAnimated(bool animated)
{
    animates = animated;
}

void ScanProgressBar::setFraction(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    // Two empty optionals compare equal, so repeated indeterminate refreshes cost neither a
    // repaint nor a touch of the timer.
    if (fraction == fraction_)
        return;
    fraction_ = fraction;
    followAnimation();
    update();
}

QSize ScanProgressBar::sizeHint() const
{
    return QSize(ScanProgressView::contentWidth, barHeight);
}

void ScanProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followAnimation();
}

void ScanProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followAnimation();
}

// Brings the timer in line with the bar's state. It must run after each change of fraction_ or
// visibility; Qt has already updated isVisible() when the show and hide events arrive.
void ScanProgressBar::followAnimation()
{
    const bool moving = animates && !fraction_ && isVisible();
    // Starting a QTimer that is already running would begin its interval anew, so only an idle one
    // is started.
    if (moving && !timer_->isActive())
        timer_->start();
    else if (!moving)
        timer_->stop();
}

void ScanProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - barHeight) / 2.0, width(), barHeight);
    const double radius = barHeight / 2.0;
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, radius, radius);
    painter.fillPath(trackShape, ThemePalette::controlRaised);
    QRectF filled;
    if (fraction_) {
        filled = QRectF(track.left(), track.top(), track.width() * *fraction_, track.height());
    } else {
        // The segment enters at the left and leaves at the right.
        const double segment = track.width() * segmentShare;
        // For a track 320 wide the segment is 96: phase 0 puts its left edge at -96, just out of
        // sight, 0.5 at 112, in the middle, and 1 at 320, just past the end. The intersection
        // below cuts off what lies outside the track.
        const double left = track.left() - segment + phase_ * (track.width() + segment);
        filled = QRectF(left, track.top(), segment, track.height()).intersected(track);
    }
    // Nothing to fill at fraction 0, or when the segment lies wholly outside the track.
    if (filled.width() <= 0)
        return;
    // A narrow fill gets tighter corners than the track: at 1% of 320 it is 3.2 wide. The clip
    // keeps it within the track's rounded end.
    painter.setClipPath(trackShape);
    QPainterPath fill;
    fill.addRoundedRect(filled, radius, radius);
    painter.fillPath(fill, ThemePalette::blue);
}

// ---- Content

// The percentage, centred, its digits of equal width so that it keeps its
// place while it counts.
class ScanProgressView::PercentText : public QWidget {
public:
    explicit PercentText(QWidget* parent)
        : QWidget(parent)
    {
        setFont(themeFont(ThemeFontWeight::everyday, 12));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    const QString& text() const { return text_; }
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        // A repaint is enough, as the size hint depends on the font and not on the text.
        update();
    }

    QSize sizeHint() const override
    {
        return QSize(ScanProgressView::contentWidth, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TabularText shown(text_, font());
        QPainter painter(this);
        painter.setPen(ThemePalette::text);
        painter.setFont(font());
        // The point's y is the baseline, so the font's ascent puts the top of the line at the
        // widget's top edge.
        shown.draw(painter, QPointF((width() - shown.width()) / 2, QFontMetricsF(font()).ascent()));
    }

private:
    QString text_;
};

ScanProgressView::ScanProgressView(PluginRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , registry_(registry)
    , bar_(new ScanProgressBar(this))
    , percent_(new PercentText(this))
    , detail_(makeLabel({}, ThemeFontWeight::everyday, 12, ThemePalette::secondaryText, this))
{
    setFont(themeFont(ThemeFontWeight::everyday, 13));
    QBoxLayout* stack = makeSettingsStack(spacing);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->addWidget(makeLabel(ScanProgress::heading(), ThemeFontWeight::medium, 13, ThemePalette::text, this));
    stack->addWidget(bar_);
    stack->addWidget(percent_);
    stack->addWidget(detail_);
    setLayout(stack);
    // The margins come on top of the content: 320 + 2 * 20 makes the view 360 wide.
    setFixedWidth(contentWidth + 2 * padding);

    // Either signal runs the same refresh, which reads both numbers afresh, so it does not matter
    // which arrives first. The direct call afterwards picks up a scan that is already under way.
    connect(&registry_, &PluginRegistry::totalChanged, this, &ScanProgressView::refresh);
    connect(&registry_, &PluginRegistry::remainingChanged, this, &ScanProgressView::refresh);
    refresh();
}

ScanProgress ScanProgressView::progress() const
{
    return { registry_.total(), registry_.remaining() };
}

QString ScanProgressView::shownPercent() const
{
    // isHidden() is true only after an explicit hide, unlike !isVisible(), so the text is reported
    // even before the window has been shown.
    return percent_->isHidden() ? QString() : percent_->text();
}

QString ScanProgressView::shownDetail() const
{
    return detail_->text();
}

void ScanProgressView::refresh()
{
    const ScanProgress shown = progress();
    if (shown.isIndeterminate()) {
        bar_->setFraction(std::nullopt);
        // A hidden widget takes no room in the layout, so the window shrinks by this line until
        // show() brings it back.
        percent_->hide();
        detail_->setText(ScanProgress::lookingText());
    } else {
        bar_->setFraction(shown.progressFraction());
        percent_->setText(shown.percentText());
        percent_->show();
        detail_->setText(shown.remainingText());
    }
}

// ---- Window

ScanProgressWindow::ScanProgressWindow(PluginRegistry& registry, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
    , content_(new ScanProgressView(registry, this))
{
    setWindowTitle(ScanProgress::windowTitle());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemePalette::panel);
    palette.setColor(QPalette::Highlight, ThemePalette::blue);
    setPalette(palette);
    auto* stack = makeSettingsStack(0);
    stack->addWidget(content_);
    // The window takes its content's size in every state: the percentage line
    // comes and goes as counting starts and stops.
    stack->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(stack);
}

void ScanProgressWindow::dismiss()
{
    // Must be set before close(), which delivers the close event at once: closeEvent would
    // otherwise refuse it.
    dismissed_ = true;
    QWidget::close();
}

void ScanProgressWindow::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open. After dismiss() the event stays accepted, as
    // it is by default.
    if (!dismissed_)
        event->ignore();
}

// ---- Controller

ScanProgressWindowController::ScanProgressWindowController(PluginRegistry& registry)
    : registry_(registry)
{
}

ScanProgressWindowController::~ScanProgressWindowController() = default;

// Made on the first call and not deleted, so no window is destroyed during static destruction,
// after the application object may be gone.
ScanProgressWindowController& ScanProgressWindowController::shared()
{
    static ScanProgressWindowController* controller = new ScanProgressWindowController(PluginRegistry::shared());
    return *controller;
}

void ScanProgressWindowController::show()
{
    if (window_)
        return;
    window_ = std::make_unique<ScanProgressWindow>(registry_);
    // Placed before it is shown, so that it does not appear elsewhere first. placement_ belongs to
    // the controller and outlasts each window.
    placement_.place(*window_);
    window_->show();
    window_->raise();
}

void ScanProgressWindowController::close()
{
    if (!window_)
        return;
    window_->dismiss();
    // The controller owns the window, so closing alone does not free it. Emptying the pointer also
    // lets the next show() make a new one.
    window_.reset();
}
