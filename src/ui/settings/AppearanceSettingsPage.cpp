/*
 * Builds the tab's column of controls and ties them to the settings store and the theme. A slider
 * move is converted to the stored unit and written through the appearance settings; when the store
 * reports one of the three slider keys, refresh() sets sliders and texts again from the stored
 * values. The preset box does the same with ThemeColors: a pick selects a preset, and a changed
 * preset id rebuilds the list. The constructor sets ranges first, then fills the controls, then
 * connects them, so the first fill reaches none of the handlers made here.
 */
#include "ui/settings/AppearanceSettingsPage.h"

#include "app/settings/CreatureSettings.h"
#include "app/settings/SettingsModel.h"
#include "app/theme/ThemeColors.h"
#include "core/AppSettings.h"
#include "ui/settings/SettingsControls.h"
#include "ui/theme/ThemeButton.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>


namespace {

constexpr int pickerWidth = 130;

// Pairs of the text to show and the raw value, one for each mode, in the order of
// allWaveformColorModes.
std::vector<std::pair<QString, QString>> waveformColorItems()
{
    std::vector<std::pair<QString, QString>> items;
    for (WaveformColorMode mode : allWaveformColorModes) {
        const std::string_view raw = rawValue(mode);
        // A string_view need not end in a null character, so the length is passed along with the
        // pointer.
        items.emplace_back(label(mode), QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
    }
    return items;
}

// The stretch between the two pushes `trailing` to the right edge. The row comes back without a
// parent, so the caller has to add it to a layout.
QBoxLayout* headerRow(QWidget* parent, const QString& title, QWidget* trailing)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeSettingsTitle(title, parent), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

AppearanceSettingsPage::AppearanceSettingsPage(SettingsModel& view, ThemeColors& colors, CreatureSettings& creatures,
    QWidget* parent)
    : QWidget(parent)
    , view_(view)
    , colors_(colors)
    , waveformColor_(new SettingsPicker(view, "waveformColor", waveformColorItems(), pickerWidth, this))
    , opacity_(new QSlider(Qt::Horizontal, this))
    , habitat_(new QSlider(Qt::Horizontal, this))
    , maxCreatures_(new QSlider(Qt::Horizontal, this))
    , opacityText_(new SettingsValueText(this))
    , habitatText_(new SettingsValueText(this))
    , maxCreaturesText_(new SettingsValueText(this))
    , randomize_(new ThemeButton(QStringLiteral("Randomize Creature"), {}, this))
    , preset_(new QComboBox(this))
{
    // The ranges must stand before refresh() runs, because a slider clamps its value to its range.
    // In stored units they are 0 to 1 for opacity, 0 to 0.7 of a column for the habitat and 10 to
    // 1000 creatures.
    opacity_->setRange(0, opacitySliderScale);
    habitat_->setRange(0, 70);
    maxCreatures_->setRange(1, 100);
    preset_->setFixedWidth(pickerWidth);

    QBoxLayout* page = makeSettingsStack(18);
    setLayout(page);
    // Stacks rows, sliders and captions closely as one setting, while the page's wider spacing
    // separates the settings. Layouts and widgets share QObject as a base, which lets one list
    // hold both.
    const auto block = [this](std::initializer_list<QObject*> items) {
        QBoxLayout* stack = makeSettingsStack(4);
        for (QObject* item : items) {
            // Whatever is not a layout is cast to QWidget unchecked, so a caller may pass nothing
            // but layouts and widgets.
            if (auto* layout = qobject_cast<QLayout*>(item))
                stack->addLayout(layout);
            else
                stack->addWidget(static_cast<QWidget*>(item), 0, Qt::Alignment());
        }
        return stack;
    };
    page->addLayout(block({ headerRow(this, QStringLiteral("Waveforms Color"), waveformColor_),
        makeSettingsCaption(QStringLiteral("The color of the waveform in the Creatures panel."), this) }));
    page->addLayout(block({ headerRow(this, QStringLiteral("Waveforms Opacity"), opacityText_), opacity_ }));
    page->addWidget(makeSettingsDivider(this));
    page->addLayout(block({ headerRow(this, QStringLiteral("Creature Habitat Boundary"), habitatText_), habitat_,
        makeSettingsCaption(QStringLiteral("How far a creature may swim past the sides of its column."), this) }));
    page->addLayout(block({ headerRow(this, QStringLiteral("Max Creatures on Screen"), maxCreaturesText_),
        maxCreatures_,
        makeSettingsCaption(QStringLiteral("Creatures swim outside the panel to keep your GPU impact low"), this) }));
    QBoxLayout* look = makeSettingsStack(4);
    look->addWidget(randomize_, 0, Qt::AlignLeft);
    look->addWidget(makeSettingsCaption(QStringLiteral("Gives the lone creature of an empty system a new look."), this));
    page->addLayout(look);
    page->addWidget(makeSettingsDivider(this));
    QBoxLayout* presets = makeSettingsStack(8);
    presets->addLayout(headerRow(this, QStringLiteral("GUI Colors"), preset_));
    page->addLayout(presets);
    page->addStretch(1);

    refresh();
    refreshPresets();
    randomize_->setEnabled(creatures.canRandomize());

    // valueChanged is blocked while the page follows the store, so these run
    // for the user's moves only.
    connect(opacity_, &QSlider::valueChanged, this, [this](int thousandths) {
        // The cast keeps the fraction: 250 becomes 0.25, where integer division would give 0.
        view_.appearance().setWaveformOpacity(static_cast<double>(thousandths) / opacitySliderScale);
    });
    connect(habitat_, &QSlider::valueChanged, this,
        [this](int hundredths) { view_.appearance().setHabitatBoundaryFromSlider(static_cast<double>(hundredths) / 100); });
    // One step is ten creatures, so position 25 passes 250 on.
    connect(maxCreatures_, &QSlider::valueChanged, this,
        [this](int tens) { view_.appearance().setMaxCreaturesFromSlider(static_cast<double>(tens) * 10); });
    connect(&view_, &SettingsModel::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("waveformOpacity") || key == QLatin1String("creatureHabitatBoundary")
            || key == QLatin1String("maxCreaturesOnScreen"))
            refresh();
    });
    // The callable may be empty, so it is tested at each click. The lambda refers to the caller's
    // CreatureSettings object, which has to live as long as the button can be clicked.
    connect(randomize_, &ThemeButton::clicked, this, [&creatures] {
        if (creatures.randomize)
            creatures.randomize();
    });
    connect(&creatures, &CreatureSettings::canRandomizeChanged, this,
        [this, &creatures] { randomize_->setEnabled(creatures.canRandomize()); });
    // activated comes from the user only; a refresh never selects a preset.
    connect(preset_, &QComboBox::activated, this, [this](int index) {
        // The choice is read from the item's data and not from its position, since a separator
        // takes up a row too. A row without data gives an empty id and is ignored.
        const QString id = preset_->itemData(index).toString();
        if (!id.isEmpty() && id != QLatin1String("custom"))
            colors_.selectPreset(id);
    });
    connect(&colors_, &ThemeColors::presetIDChanged, this, &AppearanceSettingsPage::refreshPresets);
}

// Undoes the conversions of the slider handlers: 0.25 goes to position 250, and 250 creatures to
// 25. The division by ten is done in double, so 255 creatures reach showOnSlider as 25.5. The
// texts come from the settings and not from the sliders, which can stand on whole steps only.
void AppearanceSettingsPage::refresh()
{
    showOnSlider(opacity_, view_.real("waveformOpacity") * opacitySliderScale);
    showOnSlider(habitat_, view_.real("creatureHabitatBoundary") * 100);
    showOnSlider(maxCreatures_, static_cast<double>(view_.integer("maxCreaturesOnScreen")) / 10);
    opacityText_->setText(view_.appearance().waveformOpacityText());
    habitatText_->setText(view_.appearance().habitatBoundaryText());
    maxCreaturesText_->setText(view_.appearance().maxCreaturesText());
}

// Rebuilds the whole list and then selects the theme's current preset by its tag. Clearing and
// filling move the box's current index, and the blocker keeps those passing changes from its
// listeners. If no item carries the id, findData gives -1 and the box shows no choice.
void AppearanceSettingsPage::refreshPresets()
{
    const QSignalBlocker blocker(preset_);
    preset_->clear();
    for (const AppearanceSettings::PresetItem& item : AppearanceSettings::presetItems(colors_)) {
        if (!item.enabled) {
            // Both go to the end of the list: after five presets the separator is row 5 and the
            // item row 6, which is count() - 1 once it has been added.
            preset_->insertSeparator(preset_->count());
            preset_->addItem(item.label, item.tag);
            // A disabled item still shows as the current one.
            if (auto* model = qobject_cast<QStandardItemModel*>(preset_->model()))
                model->item(preset_->count() - 1)->setEnabled(false);
        } else {
            preset_->addItem(item.label, item.tag);
        }
    }
    preset_->setCurrentIndex(preset_->findData(colors_.presetID()));
}
