/*
 * Builds a scrolling page of developer controls and keeps it in step with two sources, the
 * settings model and the theme colours. Toggles and the render colour picker are handed the model
 * and a key, the font list stores its choice in the model itself, and the random, default blue and
 * sea controls act on the theme. Changes come back as signals: valueChanged leads to refreshFont
 * and seaBackgroundChanged to refreshSea, which write the current state into the widgets. Both
 * refreshes use the controls without null checks, so they may run only after the constructor has
 * created them.
 */
#include "ui/settings/DevSettingsPage.h"

#include "app/services/RelaunchRequest.h"
#include "app/settings/SettingsModel.h"
#include "app/theme/ChosenColor.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"
#include "ui/settings/SettingsControls.h"
#include "ui/theme/SlotCheckbox.h"
#include "ui/theme/ThemeButton.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>


namespace {

// Fixed widths for the outer two parts of a slider row, so that the sliders of all rows start and
// end at the same x whatever the length of title or value.
constexpr int rowLabelWidth = 100;
constexpr int rowValueWidth = 40;

// Matched by index with DevSettingsPage::seaFields, so both lists must keep the same order: entry
// 3, "Hue 2", belongs to hue2.
const std::array<QString, 6> seaLabels { QStringLiteral("Hue"), QStringLiteral("Saturation"),
    QStringLiteral("Brightness"), QStringLiteral("Hue 2"), QStringLiteral("Saturation 2"),
    QStringLiteral("Brightness 2") };

// Pairs for the picker, the shown label first and the raw value second, in the order of
// allChosenColors.
std::vector<std::pair<QString, QString>> chosenColorItems()
{
    std::vector<std::pair<QString, QString>> items;
    for (ChosenColor color : allChosenColors)
        items.emplace_back(label(color), rawValue(color));
    return items;
}

// The row has no parent yet; the caller must add it to another layout, which then owns it. The
// stretch pushes the picker to the trailing edge.
QBoxLayout* pickerRow(QWidget* parent, const QString& title, QWidget* picker)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeSettingsTitle(title, parent), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(picker, 0, Qt::AlignVCenter);
    return row;
}

// The label, 100 points wide; the slider; the value, 40 points wide at the
// trailing edge.
QBoxLayout* sliderRow(QWidget* parent, const QString& title, QSlider* slider, SettingsValueText* value)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* label = makeSettingsTitle(title, parent);
    label->setFixedWidth(rowLabelWidth);
    row->addWidget(label, 0, Qt::AlignVCenter);
    // The slider alone has a stretch factor, so it takes all the width the two fixed columns
    // leave.
    row->addWidget(slider, 1, Qt::AlignVCenter);
    value->setFixedWidth(rowValueWidth);
    row->addWidget(value, 0, Qt::AlignVCenter);
    return row;
}

ThemeButton* button(QWidget* parent, const QString& title, const QString& help)
{
    auto* made = new ThemeButton(title, {}, parent);
    made->setToolTip(help);
    return made;
}

} // namespace

// Creates the sections from top to bottom, connects each one as it is built, and fills in the
// current values at the end. The page keeps references to `view` and `colors`, and the restart
// button's handler keeps the `relaunch` pointer, so all of them must outlive the page; `relaunch`
// may be null.
DevSettingsPage::DevSettingsPage(SettingsModel& view, ThemeColors& colors, RelaunchRequest* relaunch, QWidget* parent)
    : QScrollArea(parent)
    , view_(view)
    , colors_(colors)
{
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so no horizontal scroll bar is needed. The
    // vertical one is always on, which keeps that width the same when the gradient rows appear or
    // disappear and change the page's height.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(this);
    // Neither the content nor the viewport fills its background, so what lies behind the page
    // shows through.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    QBoxLayout* page = makeSettingsStack(18);
    page->setContentsMargins(0, 0, 6, 0);
    content->setLayout(page);
    bool first = true;
    // Starts a section and returns its stack, which the page layout already owns. Every call but
    // the first puts a divider above, so sections can be reordered without touching the dividers.
    // The gap is 18 between sections and 8 inside one.
    const auto section = [&page, &first, content] {
        if (!first)
            page->addWidget(makeSettingsDivider(content));
        first = false;
        QBoxLayout* stack = makeSettingsStack(8);
        page->addLayout(stack);
        return stack;
    };
    const auto caption = [content](const QString& text) { return makeSettingsCaption(text, content); };

    // Font.
    {
        QBoxLayout* stack = section();
        fontPicker_ = new QComboBox(content);
        fontPicker_->setFixedWidth(220);
        fontPicker_->addItems(view_.developer().fontFamilies());
        stack->addLayout(pickerRow(content, QStringLiteral("Font"), fontPicker_));
        nowShowing_ = new QLabel(view_.developer().nowShowingText(), content);
        nowShowing_->setTextFormat(Qt::PlainText);
        stack->addWidget(nowShowing_);
        stack->addWidget(caption(QStringLiteral(
            "Every font in Resources. It takes effect the next time the app starts. The default is Figtree. Every "
            "font gets three weights: 200 for the text, 500 for names and buttons and 400 for titles.")));
        restart_ = button(content, QStringLiteral("Restart Now"),
            QStringLiteral("Quit and open the app again with the chosen font (it asks about unsaved changes first)"));
        stack->addWidget(restart_, 0, Qt::AlignLeft);
        // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex, so
        // refreshFont can move the selection without storing anything.
        connect(fontPicker_, &QComboBox::activated, this,
            [this](int index) { view_.setText("devFontFamily", fontPicker_->itemText(index)); });
        connect(restart_, &ThemeButton::clicked, this, [relaunch] {
            if (relaunch)
                relaunch->request();
        });
    }
    // Separate process.
    {
        QBoxLayout* stack = section();
        stack->addWidget(makeSettingsToggle(view_, colors_, "auOutOfProcess",
                             QStringLiteral("Run Audio Units in a separate process"), content),
            0, Qt::AlignLeft);
        stack->addWidget(caption(QStringLiteral(
            "A plugin that crashes then does not take Tidewhelk down, and its memory is given back when it is "
            "removed. It is a little slower to load. Applies to plugins that are loaded after you change it.")));
    }
    // Random colours.
    {
        QBoxLayout* stack = section();
        stack->addWidget(makeSettingsTitle(QStringLiteral("Random GUI Colors"), content));
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(8);
        // The order is fixed by the connections below and by colorButton(index): 0 and 1 randomize
        // with two and three colours, 2 copies.
        colorButtons_ = { button(content, QStringLiteral("Random 2"),
                              QStringLiteral("Random colours from a combination of two colours")),
            button(content, QStringLiteral("Random 3"), QStringLiteral("Random colours from a combination of three colours")),
            button(content, QStringLiteral("To Clipboard"),
                QStringLiteral("Copy the three colours of this combination, as RGB, to the clipboard")) };
        for (ThemeButton* each : colorButtons_)
            buttons->addWidget(each, 0, Qt::AlignVCenter);
        buttons->addStretch(1);
        stack->addLayout(buttons);
        connect(colorButtons_[0], &ThemeButton::clicked, this, [this] { colors_.randomize(2); });
        connect(colorButtons_[1], &ThemeButton::clicked, this, [this] { colors_.randomize(3); });
        connect(colorButtons_[2], &ThemeButton::clicked, this, [this] { DeveloperSettings::copyColors(colors_); });

        defaultBlue_ = new SlotCheckbox(colors_, QStringLiteral("Default Blue for Sample and Checkboxes"), content);
        defaultBlue_->setChecked(colors_.usesDefaultBlue());
        stack->addWidget(defaultBlue_, 0, Qt::AlignLeft);
        stack->addWidget(caption(QStringLiteral(
            "On: the sample (waveform and name frame) and the checkboxes of the effect slots are the default blue. "
            "Off: they have the colour of the LFO modulation.")));
        // The user's click goes to the theme; the connection after it brings back changes made
        // from anywhere, including this box.
        connect(defaultBlue_, &SlotCheckbox::clicked, this,
            [this](bool on) { DeveloperSettings::setUsesDefaultBlue(colors_, on); });
        connect(&colors_, &ThemeColors::usesDefaultBlueChanged, this, [this](bool uses) {
            // Keeps the box silent while it follows the theme, so that showing a value does not
            // count as a new change.
            const QSignalBlocker blocker(defaultBlue_);
            defaultBlue_->setChecked(uses);
        });
    }
    // Creature depth effects.
    {
        QBoxLayout* stack = section();
        stack->addWidget(makeSettingsToggle(view_, colors_, "creatureDepthEffects",
                             QStringLiteral("Creature Depth Effects"), content),
            0, Qt::AlignLeft);
        stack->addWidget(caption(QStringLiteral(
            "On: every creature has its own opacity and darkening, and a selected creature pushes the others of its "
            "column back. Off: all creatures are solid and in their own colours, as before.")));
    }
    // Marine snow.
    {
        QBoxLayout* stack = section();
        stack->addWidget(
            makeSettingsToggle(view_, colors_, "marineSnowVisible", QStringLiteral("Marine Snow"), content), 0,
            Qt::AlignLeft);
        stack->addWidget(caption(QStringLiteral(
            "On: little flakes drift through the water, one for every creature in view. Off: they are hidden (to see "
            "the difference).")));
    }
    // Chosen render colour.
    {
        QBoxLayout* stack = section();
        // The picker gets the model and the key, so this page makes no connection of its own for
        // it.
        chosenColor_ = new SettingsPicker(view_, "chosenRenderColor", chosenColorItems(), 200, content);
        stack->addLayout(pickerRow(content, QStringLiteral("Chosen Render Colour"), chosenColor_));
        stack->addWidget(caption(QStringLiteral(
            "The colour of the name of a render in the columns once it was used as the starting point of the next "
            "column.")));
    }
    // Sea background.
    {
        QBoxLayout* stack = section();
        stack->addWidget(makeSettingsTitle(QStringLiteral("Sea Background"), content));
        // One container for the second colour and the direction, so that refreshSea can show or
        // hide these four rows with a single call.
        gradientRows_ = new QWidget(content);
        QBoxLayout* second = makeSettingsStack(8);
        gradientRows_->setLayout(second);
        for (size_t index = 0; index < seaFields.size(); ++index) {
            // Fields 0 to 2 are the first colour and sit directly in the section; fields 3 to 5 go
            // into the container that hides with the gradient.
            QWidget* owner = index < 3 ? content : gradientRows_;
            seaSliders_[index] = new QSlider(Qt::Horizontal, owner);
            seaSliders_[index]->setRange(0, seaSliderScale);
            seaTexts_[index] = new SettingsValueText(owner);
            QBoxLayout* row = sliderRow(owner, seaLabels[index], seaSliders_[index], seaTexts_[index]);
            (index < 3 ? stack : second)->addLayout(row);
            // Captured by value in the handler, because this local is gone by the time the slider
            // moves.
            const auto field = seaFields[index];
            // Slider positions are whole thousandths and the theme takes fractions: position 375
            // becomes 375 / 1000 = 0.375. The division must be done in double, or every position
            // below 1000 would give 0.
            connect(seaSliders_[index], &QSlider::valueChanged, this, [this, field](int thousandths) {
                DeveloperSettings::updateSeaBackground(colors_, field, static_cast<double>(thousandths) / seaSliderScale);
            });
            // The checkbox and the container are added right after the third row, which places
            // them below the first colour. The rows for indexes 3 to 5 then fill a container that
            // already has its place.
            if (index == 2) {
                gradient_ = new SlotCheckbox(colors_, QStringLiteral("Gradient"), content);
                stack->addWidget(gradient_, 0, Qt::AlignLeft);
                stack->addWidget(gradientRows_);
            }
        }
        direction_ = new QSlider(Qt::Horizontal, gradientRows_);
        // With 5 degrees per step this is 0 to 72, so both ends stand for the same direction, 0
        // and 360 degrees.
        direction_->setRange(0, static_cast<int>(360 / directionStep));
        directionText_ = new SettingsValueText(gradientRows_);
        second->addLayout(sliderRow(gradientRows_, QStringLiteral("Direction"), direction_, directionText_));
        stack->addWidget(
            caption(QStringLiteral("The colour behind the creatures. Defaults puts it back to the deep blue it was.")));

        // Turns steps back into degrees before the conversion: step 9 passes 9 * 5 = 45 to
        // directionFromSlider.
        connect(direction_, &QSlider::valueChanged, this, [this](int steps) {
            DeveloperSettings::updateSeaBackground(colors_, &SeaBackground::angle,
                DeveloperSettings::directionFromSlider(static_cast<double>(steps) * directionStep));
        });
        connect(gradient_, &SlotCheckbox::clicked, this,
            [this](bool on) { DeveloperSettings::updateSeaBackground(colors_, &SeaBackground::useGradient, on); });
        // The value texts are set in refreshSea and nowhere else, so a slider move reaches its own
        // text by way of the theme and this signal.
        connect(&colors_, &ThemeColors::seaBackgroundChanged, this, &DevSettingsPage::refreshSea);
    }
    // Takes up spare height, so the sections stay together at the top of a tall window.
    page->addStretch(1);
    setWidget(content);

    // The first fill comes last because both functions need every control they touch to exist.
    refreshFont();
    refreshSea();
    // Other keys are ignored here. Either of these two makes the page read the font choice and the
    // restart state again.
    connect(&view_, &SettingsModel::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("devFontFamily") || key == QLatin1String("devTabVisible"))
            refreshFont();
    });
}

// Shows the stored family in the list, then marks whether a restart would change the font: if so,
// the "now showing" text turns blue and the button is enabled; if not, the text is muted and the
// button disabled.
void DevSettingsPage::refreshFont()
{
    {
        const QSignalBlocker blocker(fontPicker_);
        // A family no longer among the resources shows the default.
        const int index = fontPicker_->findText(view_.text("devFontFamily"), Qt::MatchExactly);
        fontPicker_->setCurrentIndex(index >= 0 ? index : 0);
    }
    const bool changes = view_.developer().restartChangesFont();
    QPalette palette = nowShowing_->palette();
    palette.setColor(QPalette::WindowText, changes ? ThemePalette::blue : ThemePalette::secondaryText);
    nowShowing_->setPalette(palette);
    restart_->setEnabled(changes);
}

// Copies the theme's sea background into all sliders, texts and the checkbox. The hidden gradient
// rows are updated too, so they are right as soon as they appear.
void DevSettingsPage::refreshSea()
{
    const SeaBackground& sea = colors_.seaBackground();
    for (size_t index = 0; index < seaFields.size(); ++index) {
        // Reads the field through its pointer to member, so one loop serves all six values; 0.25
        // is shown at position 0.25 * 1000 = 250.
        const double value = sea.*seaFields[index];
        showOnSlider(seaSliders_[index], value * seaSliderScale);
        seaTexts_[index]->setText(DeveloperSettings::seaValueText(value));
    }
    // The inverse of the handler's conversion: 45 degrees is shown at step 45 / 5 = 9.
    showOnSlider(direction_, sea.angle / directionStep);
    directionText_->setText(DeveloperSettings::directionText(sea.angle));
    {
        const QSignalBlocker blocker(gradient_);
        gradient_->setChecked(sea.useGradient);
    }
    gradientRows_->setVisible(sea.useGradient);
}
