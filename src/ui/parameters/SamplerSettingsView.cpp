/*
 * Builds the sampler's trim controls above the pitch cards and routes each change through one
 * path. A knob, a setter or a button takes the current settings from the binding, has
 * SamplerSettingsRules work out a complete new set, and hands that to write(), which stores it and
 * refreshes the controls. top_ is the shared duration that the rules and knob ranges use. The
 * whole upper part lives in header_, which the pitch grid takes over as its header; an event
 * filter on it decides whether the trim groups stand in a row or a column.
 */
#include "ui/parameters/SamplerSettingsView.h"

#include "app/parameters/SamplerSettingsRules.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "ui/parameters/ControlCard.h"
#include "ui/parameters/ControlGroupPanel.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/ParameterViewParts.h"
#include "ui/parameters/PillButton.h"
#include "ui/parameters/TrackedParameterGrid.h"
#include "ui/theme/ThemeButton.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>

namespace {

constexpr int samplerInset = 16; // left, right and bottom; 8 at the top
constexpr int samplerItemSpacing = 16;
constexpr int groupSpacing = 8;

// One line, cut in the middle when it is wider than the label.
class MiddleElidedLabel final : public QLabel {
public:
    MiddleElidedLabel(QString text, QWidget* parent)
        : QLabel(parent)
        , full_(std::move(text))
    {
        // Plain text keeps a file name that contains markup characters from being read as rich
        // text.
        setTextFormat(Qt::PlainText);
        // With the width ignored, a long name cannot widen the panel, and the changing length of
        // the cut text does not feed back into the layout.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setText(full_);
    }

    QSize sizeHint() const override { return { QLabel::sizeHint().width(), QFontMetrics(font()).height() }; }
    // A least width of 0 lets the label shrink below its text, which is what makes the cutting in
    // resizeEvent() necessary.
    QSize minimumSizeHint() const override { return { 0, QFontMetrics(font()).height() }; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from full_ and not from the text on show, so characters come back when the label
        // grows again.
        setText(QFontMetricsF(font()).elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

PillButton::Look reverseLook(bool reversed, const ThemeColors& colors)
{
    return { reversed ? colors.accent() : ThemePalette::controlRaised,
        reversed ? ThemePalette::black : ThemePalette::text, ThemeFontWeight::medium, 12, 14, 4 };
}

} // namespace

// The initialisers depend on member order: sample_ is filled before top_ reads its duration, since
// the parameter itself has been moved from. In the body, the trim row and the Reverse button must
// exist before refresh(), which uses both.
SamplerSettingsView::SamplerSettingsView(const ThemeColors& colors, SourceSample sample,
    Binding<SampleSettings> settings, std::shared_ptr<PluginModuleInstance> pitch, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , sample_(std::move(sample))
    , settings_(std::move(settings))
    , top_(SamplerSettingsRules::topFor(sample_.duration))
{
    // Everything above the pitch cards scrolls with them, in the grid's one area.
    header_ = new QWidget;
    // Widgets created below with this as parent move under header_ when they are added to this
    // layout, so they scroll with it.
    auto* column = new QVBoxLayout(header_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(samplerItemSpacing);

    auto* header = new QWidget(header_);
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(
        makeParameterLabel(QStringLiteral("Sampler"), ThemeFontWeight::emphasis, 17, ThemePalette::text, header));
    fileName_ = new MiddleElidedLabel(sample_.fileName, header);
    fileName_->setFont(themeFont(ThemeFontWeight::everyday, 12));
    QPalette namePalette = fileName_->palette();
    namePalette.setColor(QPalette::WindowText, ThemePalette::secondaryText);
    fileName_->setPalette(namePalette);
    lines->addWidget(fileName_);
    column->addWidget(header);

    column->addWidget(buildTrimRow(colors));

    autoStart_ = new ThemeButton(
        QStringLiteral("Auto Start"), { ThemeButtonStyle::Kind::normal, ThemePalette::blue }, this);
    autoStart_->setToolTip(SamplerSettingsRules::autoStartHelp());
    connect(autoStart_, &QAbstractButton::clicked, this, &SamplerSettingsView::autoStart);
    column->addWidget(autoStart_, 0, Qt::AlignLeft);

    column->addWidget(makeParameterDivider(this));

    // The unreversed look is only a start; the refresh() at the end of the constructor applies the
    // stored state.
    reverse_ = new PillButton(reverseLook(false, colors), this);
    reverse_->setText(QStringLiteral("Reverse"));
    connect(reverse_, &QAbstractButton::clicked, this, &SamplerSettingsView::toggleReverse);
    column->addWidget(reverse_, 0, Qt::AlignLeft);

    column->addWidget(
        makeParameterLabel(QStringLiteral("Pitch"), ThemeFontWeight::emphasis, 12, ThemePalette::secondaryText, this));
    // Installed after buildTrimRow(), because the filter leads to arrangeTrimGroups(), which needs
    // trimLayout_.
    header_->installEventFilter(this);
    // The pitch slot never configures, so its cards offer no Remove; none is highlighted.
    grid_ = new TrackedParameterGrid(colors, std::move(pitch), this);
    grid_->setMargins({ samplerInset, 8, samplerInset, samplerInset });
    // header_ has had no parent until now. The grid makes it a child of its canvas, which then
    // owns it and sets its width.
    grid_->setHeader(header_, samplerItemSpacing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);

    connect(&colors, &ThemeColors::accentChanged, this, [this] { refresh(); });
    refresh();
}

SamplerSettingsView::~SamplerSettingsView() = default;

// Creates the four knobs from one table and puts them into two panels. It reads top_, so it may
// only run once that is set.
QWidget* SamplerSettingsView::buildTrimRow(const ThemeColors& colors)
{
    auto* row = new QWidget(this);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    trimLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, row);
    trimLayout_->setContentsMargins(0, 0, 0, 0);
    trimLayout_->setSpacing(groupSpacing);

    // Each row pairs the member a knob shows with the rule that changes it. The rule returns whole
    // settings, so it can adjust other members along with its own.
    struct Trim {
        QString title;
        double SampleSettings::*field;
        SampleSettings (*rule)(SampleSettings, double, double);
        double defaultValue;
    };
    // The order must match the TrimKnob enum, because trimKnob() and trimCard() index the arrays
    // with it. End defaults to top_, the other three to 0.
    const Trim trims[4] {
        { QStringLiteral("Start"), &SampleSettings::start, &SamplerSettingsRules::setStart, 0 },
        { QStringLiteral("End"), &SampleSettings::end, &SamplerSettingsRules::setEnd, top_ },
        { QStringLiteral("Fade In"), &SampleSettings::fadeIn, &SamplerSettingsRules::setFadeIn, 0 },
        { QStringLiteral("Fade Out"), &SampleSettings::fadeOut, &SamplerSettingsRules::setFadeOut, 0 },
    };
    ControlGroupPanel* groups[2] { new ControlGroupPanel(row), new ControlGroupPanel(row) };
    for (int index = 0; index < 4; ++index) {
        const Trim& trim = trims[index];
        knobs_[index] = new KnobView(colors);
        const double top = top_;
        // Copied out so that the closures hold the pointers by value; the trims array is gone once
        // this method returns, while the knobs keep calling them.
        const auto field = trim.field;
        const auto rule = trim.rule;
        knobs_[index]->setBindings({
            { [this, field] { return settings_.get().*field; },
                [this, rule](double value) { write(rule(settings_.get(), value, top_)); } },
            0,
            top,
            trim.defaultValue,
            std::nullopt,
            std::nullopt,
        });
        knobs_[index]->setValueText(
            [this, field] { return SamplerSettingsRules::valueText(settings_.get().*field, top_); });
        cards_[index] = new ControlCard(trim.title, knobs_[index]);
        // Integer division puts indexes 0 and 1 (Start, End) in the first panel and 2 and 3 (the
        // fades) in the second.
        groups[index / 2]->addCard(cards_[index]);
    }
    trimLayout_->addWidget(groups[0], 0, Qt::AlignTop);
    trimLayout_->addWidget(groups[1], 0, Qt::AlignTop);
    trimLayout_->addStretch(1);
    return row;
}

// The one place where settings are stored. The refresh afterwards covers all four knobs, since a
// rule may have changed more than the value that was turned, and it reads back through the
// binding, so the controls show what the owner holds.
void SamplerSettingsView::write(SampleSettings settings)
{
    settings_.set(settings);
    refresh();
}

// The four setters apply the same rules as the knobs' own bindings, so a value set from code gets
// the same limits as a turn.
void SamplerSettingsView::setStart(double value)
{
    write(SamplerSettingsRules::setStart(settings_.get(), value, top_));
}

void SamplerSettingsView::setEnd(double value)
{
    write(SamplerSettingsRules::setEnd(settings_.get(), value, top_));
}

void SamplerSettingsView::setFadeIn(double value)
{
    write(SamplerSettingsRules::setFadeIn(settings_.get(), value, top_));
}

void SamplerSettingsView::setFadeOut(double value)
{
    write(SamplerSettingsRules::setFadeOut(settings_.get(), value, top_));
}

void SamplerSettingsView::autoStart()
{
    // Without audio, or never above the threshold: nothing, silently.
    if (const std::optional<SampleSettings> started
        = SamplerSettingsRules::autoStart(settings_.get(), sample_.sound.buffer.get(), top_))
        write(*started);
}

void SamplerSettingsView::toggleReverse() { write(SamplerSettingsRules::toggleReverse(settings_.get(), top_)); }

// Pushes only the Reverse look and tooltip. The knobs just need a repaint, because their bindings
// fetch the values themselves.
void SamplerSettingsView::refresh()
{
    const bool reversed = settings_.get().reversed;
    reverse_->setLook(reverseLook(reversed, colors_));
    reverse_->setToolTip(SamplerSettingsRules::reverseHelp(reversed));
    for (KnobView* knob : knobs_)
        knob->update();
}

bool SamplerSettingsView::trimGroupsInRow() const
{
    // The layout's direction is itself the record of the current arrangement, so there is no
    // separate flag to keep in step.
    return trimLayout_->direction() == QBoxLayout::LeftToRight;
}

bool SamplerSettingsView::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the header and not this view, because the grid's scroll bar can take width from the
    // header while the view keeps its size.
    if (watched == header_ && event->type() == QEvent::Resize)
        arrangeTrimGroups();
    // The event is only observed; the header still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void SamplerSettingsView::arrangeTrimGroups()
{
    // Only the width decides.
    const int room = header_->width();
    // With least widths of 150 and 160 the row needs 8 + 150 + 160 = 318, so a header 318 wide
    // keeps the row and one 317 wide stacks the groups.
    int wanted = groupSpacing;
    // The items' minimum sizes count the panels' own smallest width.
    for (int index = 0; index < 2; ++index)
        wanted += trimLayout_->itemAt(index)->minimumSize().width();
    const bool inRow = wanted <= room;
    // Changing the layout only on a real switch avoids a new layout pass on every resize.
    if (inRow == trimGroupsInRow())
        return;
    // A column is centred; a row keeps to the leading edge.
    trimLayout_->setDirection(inRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Items 0 and 1 are the two panels; the stretch behind them is left alone.
    for (int index = 0; index < 2; ++index)
        trimLayout_->setAlignment(trimLayout_->itemAt(index)->widget(), inRow ? Qt::AlignTop : Qt::AlignHCenter);
}
