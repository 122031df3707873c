/*
 * Lays out the LFO panel and keeps its widgets in step with the curve of the shown LFO. Clicks,
 * knob turns, shape choices and curve edits go to `rules_`, and no widget is the source of any
 * value. The state's signals, the rate preference and the buttons' own handlers lead to refresh(),
 * which reads the curve again and pushes it into the tab row, buttons and knob. It ends in
 * makeEditor(), which hands the curve to the present editor or puts a new one in its place when
 * another LFO is shown.
 */
#include "ui/parameters/LFOPanelView.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/LFOState.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/LFOCurveEditor.h"
#include "ui/parameters/LFOTabRow.h"
#include "ui/theme/SymbolIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int columnWidth = 76;
constexpr int columnPadding = 8;
constexpr int columnSpacing = 4;
constexpr int speedKnobSide = 54;
constexpr int toggleHeight = 20;
constexpr double lfoCornerRadius = 4;
// Must equal the key the preference store sends with valueChanged, or the panel misses a change of
// the rate's unit.
constexpr auto rateKey = "lfoRateInSeconds";

const LFOCurveEditorGesture::Settings editorSettings { .inset = 14, .pointRadius = 6, .handleRadius = 4,
    .doubleClickWindow = 0.35 };

// The panel's plain buttons: a label of one or two lines, or a symbol, on a
// rounded rectangle that is filled by the checked state; the whole
// rectangle takes clicks. Checked follows the LFO state, never the click.
class PanelButton : public QAbstractButton {
public:
    // What a PanelButton paints. With `symbol` set, title and subtitle are neither measured nor
    // painted. The two fills are equal by default, so a button shows its checked state only if its
    // look sets them, or the text colours, apart.
    struct Look {
        QString title;
        double titleSize = 12;
        QString subtitle;
        QString symbol;
        double symbolSize = 0;
        QColor onFill = ThemePalette::controlRaised;
        QColor offFill = ThemePalette::controlRaised;
        QColor onText = ThemePalette::text;
        QColor offText = ThemePalette::text;
        int horizontalPadding = 0;
        int verticalPadding = 4;
        int minimumHeight = 0;
    };

    explicit PanelButton(Look look, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , look_(std::move(look))
    {
        setCheckable(true);
        // The title is kept twice: paintEvent() draws `look_.title`, while the base class's text
        // serves callers of text().
        setText(look_.title);
    }

    // Changes both copies of the title together. The size hint depends on the title, so the layout
    // has to be told as well.
    void setTitle(const QString& title)
    {
        look_.title = title;
        setText(title);
        updateGeometry();
        update();
    }

    // Must measure with the fonts paintEvent() uses. The note value toggles show why the minimum
    // height is there: symbols of 11 and 4.5 give 11 + 2 × 4 = 19 and 5 + 8 = 13, and both are
    // raised to 20.
    QSize sizeHint() const override
    {
        double width = 0;
        double height = 0;
        if (!look_.symbol.isEmpty()) {
            width = look_.symbolSize;
            height = look_.symbolSize;
        } else {
            const QFontMetricsF title(themeFont(ThemeFontWeight::medium, look_.titleSize));
            width = title.horizontalAdvance(look_.title);
            height = title.height();
            if (!look_.subtitle.isEmpty()) {
                const QFontMetricsF subtitle(themeFont(ThemeFontWeight::everyday, 11));
                width = std::max(width, subtitle.horizontalAdvance(look_.subtitle));
                // The 1 is the gap between the two lines; paintEvent() counts the same gap.
                height += 1 + subtitle.height();
            }
        }
        return { static_cast<int>(std::ceil(width)) + 2 * look_.horizontalPadding,
            std::max(look_.minimumHeight, static_cast<int>(std::ceil(height)) + 2 * look_.verticalPadding) };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), lfoCornerRadius, lfoCornerRadius);
        painter.fillPath(background, on ? look_.onFill : look_.offFill);
        const QColor textColor = on ? look_.onText : look_.offText;
        if (!look_.symbol.isEmpty()) {
            const QRectF box(QPointF(0, 0), QSizeF(look_.symbolSize, look_.symbolSize));
            // Moves the symbol's box so that the centres meet: in a 36 × 20 button a symbol of 11
            // lands at (12.5, 4.5). The QRectF matters, as QRect::center() would round to (17, 9).
            paintSymbol(painter, look_.symbol, box.translated(QRectF(rect()).center() - box.center()), textColor);
            return;
        }
        const QFont titleFont = themeFont(ThemeFontWeight::medium, look_.titleSize);
        if (look_.subtitle.isEmpty()) {
            painter.setFont(titleFont);
            painter.setPen(textColor);
            painter.drawText(QRectF(rect()), Qt::AlignCenter, look_.title);
            return;
        }
        const QFont subtitleFont = themeFont(ThemeFontWeight::everyday, 11);
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double subtitleHeight = QFontMetricsF(subtitleFont).height();
        // Centres both lines and their gap as one block: with a height of 40 and lines of 15 and
        // 13 the title starts at 5.5 and the subtitle at 21.5, which leaves 5.5 below.
        const double top = (height() - titleHeight - 1 - subtitleHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(textColor);
        painter.drawText(QRectF(0, top, width(), titleHeight), Qt::AlignCenter, look_.title);
        painter.setFont(subtitleFont);
        // The subtitle keeps this colour whether the button is on or off.
        painter.setPen(ThemePalette::secondaryText);
        painter.drawText(QRectF(0, top + titleHeight + 1, width(), subtitleHeight), Qt::AlignCenter, look_.subtitle);
    }

private:
    Look look_;
};

// Only the active mode shows a fill, since the off fill is transparent. The button has no parent
// yet; the layout it is added to gives it one.
PanelButton* modeButtonFor(LFOMode mode)
{
    const bool isLFO = mode == LFOMode::lfo;
    PanelButton::Look look;
    look.title = isLFO ? QStringLiteral("LFO") : QStringLiteral("Envelope");
    look.subtitle = isLFO ? QStringLiteral("Continuous") : QStringLiteral("One-shot");
    look.offFill = Qt::transparent;
    look.verticalPadding = 6;
    return new PanelButton(look);
}

// Medium 11 on the raised fill: the unit toggle and the shape menu's button.
PanelButton::Look smallLook(const QString& title, int horizontalPadding)
{
    // Both fills stay equal, so the unit button looks the same whichever way a click leaves its
    // checked flag.
    PanelButton::Look look;
    look.title = title;
    look.titleSize = 11;
    look.horizontalPadding = horizontalPadding;
    return look;
}

// Off, the toggle has the plain control fill and a dimmer symbol; on, it falls back to the look's
// default raised fill and text colour.
PanelButton* noteValueToggle(const QString& symbol, double size, const QString& help)
{
    PanelButton::Look look;
    look.symbol = symbol;
    look.symbolSize = size;
    look.offFill = ThemePalette::control;
    look.offText = ThemePalette::secondaryText;
    look.minimumHeight = toggleHeight;
    auto* toggle = new PanelButton(look);
    toggle->setToolTip(help);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return toggle;
}

} // namespace

// The tab row keeps a reference to `rules_`, so `rules_` must stay declared before `tabRow_` in
// the class: members are built in the order of their declaration. The child widgets are made
// without a parent and get one when they enter a layout.
LFOPanelView::LFOPanelView(LFOState& state, const ThemeColors& colors, std::function<double()> clock, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , colors_(colors)
    , clock_(std::move(clock))
    , rules_(state)
    , tabRow_(new LFOTabRow(rules_, colors))
    , lfoModeButton_(modeButtonFor(LFOMode::lfo))
    , envelopeModeButton_(modeButtonFor(LFOMode::envelope))
    , unitButton_(new PanelButton(smallLook({}, 0)))
    , speedKnob_(new KnobView(colors))
    , toggles_(new QWidget)
    , tripletToggle_(noteValueToggle(QStringLiteral("3.lane"), 11, QStringLiteral("Also triplet note values")))
    , dottedToggle_(noteValueToggle(QStringLiteral("circle.fill"), 4.5, QStringLiteral("Also dotted note values")))
    , shapeButton_(new PanelButton(smallLook(QStringLiteral("Shapes"), 8)))
    , shapeMenu_(new QMenu(this))
    , body_(new QHBoxLayout)
{
    // Without this a plain child widget doesn't fill itself with the palette's Window colour.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemePalette::panel);
    setPalette(colours);

    auto* title = new QLabel(QStringLiteral("LFO"));
    title->setFont(themeFont(ThemeFontWeight::emphasis, 17));
    QPalette titleColours = title->palette();
    titleColours.setColor(QPalette::WindowText, ThemePalette::text);
    title->setPalette(titleColours);
    // With an overhang of 5 the vertical margins are 8 - 5 = 3; the row's own 5 above and below
    // the tabs brings them back to 8.
    auto* header = new QHBoxLayout;
    // The tab row keeps room for its badges above and beside it.
    header->setContentsMargins(12, 8 - LFOTabRow::badgeOverhang, 12, 8 - LFOTabRow::badgeOverhang);
    header->addWidget(title);
    // Takes the spare width, so the tabs sit at the right edge. When width runs short the tab row
    // is squeezed below its size hint and turns to compact labels.
    header->addStretch(1);
    header->addWidget(tabRow_);

    auto* column = new QWidget;
    // The fixed width includes the left margin: 8 + 76 = 84, which leaves 76 for the buttons.
    column->setFixedWidth(columnPadding + columnWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(columnPadding, 0, 0, 0);
    columnLayout->setSpacing(columnSpacing);
    columnLayout->addWidget(lfoModeButton_);
    columnLayout->addWidget(envelopeModeButton_);

    auto* speed = new QVBoxLayout;
    speed->setContentsMargins(0, 6, 0, 0);
    speed->setSpacing(columnSpacing);
    speed->addWidget(unitButton_);
    speedKnob_->setFixedSize(speedKnobSide, speedKnobSide);
    speedKnob_->setColorSlot(KnobView::ColorSlot::accent);
    speed->addWidget(speedKnob_, 0, Qt::AlignHCenter);
    auto* toggleRow = new QHBoxLayout(toggles_);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(2);
    toggleRow->addWidget(tripletToggle_);
    toggleRow->addWidget(dottedToggle_);
    // In hz mode the row is gone but keeps its room, so nothing below moves.
    QSizePolicy keepRoom = toggles_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    toggles_->setSizePolicy(keepRoom);
    speed->addWidget(toggles_);
    columnLayout->addLayout(speed);

    auto* shapes = new QVBoxLayout;
    shapes->setContentsMargins(0, 4, 0, 0);
    shapeButton_->setToolTip(QStringLiteral("Replace the curve with a ready-made shape"));
    // Undoes the constructor's setting: this button only opens a menu, so a click must not switch
    // it on.
    shapeButton_->setCheckable(false);
    shapes->addWidget(shapeButton_, 0, Qt::AlignLeft);
    columnLayout->addLayout(shapes);
    columnLayout->addStretch(1);
    // Each action holds its own copy of `shape`. There is no refresh() here; the panel follows
    // through the state's signals connected below.
    for (const LFOShape shape : allLFOShapes())
        shapeMenu_->addAction(LFOPanelRules::shapeTitle(shape), this, [this, shape] { rules_.applyShape(shape); });

    body_->setContentsMargins(0, 0, 12, 12);
    body_->setSpacing(0);
    body_->addWidget(column);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addLayout(header);
    stack->addLayout(body_, 1);

    // Lets these buttons fill the column's width. The shape button is left out and keeps the width
    // of its label.
    for (QAbstractButton* button : { lfoModeButton_, envelopeModeButton_, unitButton_, tripletToggle_, dottedToggle_ })
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A checkable button flips itself before `clicked` is sent, so a click on the mode already
    // active unchecks it. Setting the same mode need not bring a signal from the state, so the
    // handlers call refresh() themselves to put the checked state right.
    connect(lfoModeButton_, &QAbstractButton::clicked, this, [this] { rules_.setMode(LFOMode::lfo); refresh(); });
    connect(envelopeModeButton_, &QAbstractButton::clicked, this,
        [this] { rules_.setMode(LFOMode::envelope); refresh(); });
    connect(unitButton_, &QAbstractButton::clicked, this, [this] { rules_.toggleRateMode(); refresh(); });
    connect(tripletToggle_, &QAbstractButton::clicked, this, [this] { rules_.toggleTriplet(); refresh(); });
    connect(dottedToggle_, &QAbstractButton::clicked, this, [this] { rules_.toggleDotted(); refresh(); });
    connect(shapeButton_, &QAbstractButton::clicked, this,
        [this] { shapeMenu_->popup(shapeButton_->mapToGlobal(QPoint(0, shapeButton_->height()))); });
    // Set once and asked again for each text: it reads the curve and the unit when called, so
    // neither may be captured here.
    speedKnob_->setValueText(
        [this] { return QString::fromStdString(rules_.shownCurve().rateLabel(rateInSeconds())); });

    connect(&state, &LFOState::curvesChanged, this, &LFOPanelView::refresh);
    connect(&state, &LFOState::selectedIndexChanged, this, &LFOPanelView::refresh);
    connect(&state, &LFOState::connectionsChanged, this, &LFOPanelView::refresh);
    connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(rateKey))
            refresh();
    });
    // Must come last: it uses the widgets and layouts built above and makes the first curve
    // editor.
    refresh();
}

QAbstractButton* LFOPanelView::modeButton(LFOMode mode) const
{
    return mode == LFOMode::lfo ? lfoModeButton_ : envelopeModeButton_;
}

// Read from the settings at each call and not cached, so the knob's text and the labels set in
// refresh() go by the same unit.
bool LFOPanelView::rateInSeconds() const
{
    return AppSettings::lfoRateInSeconds();
}

// Keeps the editor as long as the same LFO is shown. That matters during a drag: an edit goes
// through the callback to `rules_` and returns through refresh() as setCurve() on the same editor,
// whose gesture must go on.
void LFOPanelView::makeEditor()
{
    const int shown = rules_.shownIndex();
    if (editor_ && editorIndex_ == shown) {
        editor_->setCurve(rules_.shownCurve());
        return;
    }
    // Another LFO: a fresh editor, so no drag or click of the last one carries over.
    auto* editor = new LFOCurveEditor(colors_, rules_.shownCurve(),
        [this](const LFOCurve& curve) { rules_.setCurve(curve); }, editorSettings, clock_);
    if (editor_) {
        body_->replaceWidget(editor_, editor);
        // Later: the old editor may be the one whose gesture led here.
        editor_->hide();
        // It stays a child of the panel until the event loop deletes it, hence the hide() first;
        // otherwise it would still show at its old place.
        editor_->deleteLater();
    } else {
        // First call only: the stretch of 1 gives the editor all the width beside the fixed
        // column.
        body_->addWidget(editor, 1);
    }
    editor_ = editor;
    editorIndex_ = shown;
}

// Copies the state into every widget and may run at any time, also twice for one click. It can't
// set off the click handlers, because setChecked() sends `toggled` but not `clicked`.
void LFOPanelView::refresh()
{
    const LFOCurve& curve = rules_.shownCurve();
    const bool inSeconds = rateInSeconds();
    tabRow_->refresh();
    lfoModeButton_->setChecked(curve.mode == LFOMode::lfo);
    envelopeModeButton_->setChecked(curve.mode == LFOMode::envelope);
    lfoModeButton_->update();
    envelopeModeButton_->update();

    // The header knows only QAbstractButton, as PanelButton is local to this source. The cast
    // holds because the constructor makes `unitButton_` a PanelButton; keep the two together.
    static_cast<PanelButton*>(unitButton_)->setTitle(LFOPanelRules::unitLabel(curve, inSeconds));
    unitButton_->setToolTip(LFOPanelRules::unitHelp(curve, inSeconds));

    const auto [lower, upper] = LFOPanelRules::speedKnobRange(curve);
    // The bindings are renewed each time because the range depends on the curve. The getter asks
    // `rules_` again and must not capture the local `curve`, which is gone by the time the knob
    // calls it.
    KnobBindings speed;
    speed.value = { [this] { return LFOPanelRules::speedKnobPosition(rules_.shownCurve()); },
        [this](double value) { rules_.setSpeedFromKnob(value); } };
    speed.lower = lower;
    speed.upper = upper;
    speedKnob_->setBindings(std::move(speed));
    speedKnob_->setToolTip(LFOPanelRules::speedHelp(curve, inSeconds));
    speedKnob_->update();

    // The toggles' checked states are set even while the row is hidden, so they are right when
    // sync mode brings it back.
    toggles_->setVisible(curve.rateMode == LFORateMode::sync);
    tripletToggle_->setChecked(curve.tripletOn);
    dottedToggle_->setChecked(curve.dottedOn);
    tripletToggle_->update();
    dottedToggle_->update();

    makeEditor();
}
