/*
 * Lays out the export settings as pickers and checkboxes, each bound to the model by a string key
 * when it is created. After that the page holds no logic of its own: it connects no signals and
 * refreshes nothing itself. The key also serves as the object name of each checkbox, and that is
 * how toggle finds one later, while the pickers are kept as members.
 */
#include "ui/settings/ExportSettingsPage.h"

#include "app/settings/SettingsModel.h"
#include "core/AppSettings.h"
#include "ui/settings/SettingsControls.h"
#include "ui/theme/SlotCheckbox.h"

#include <QBoxLayout>

namespace {

// Builds picker entries for any enum that has label and rawValue overloads, keeping the order of
// the array. The label is what the user reads, the raw value identifies the case.
template <typename Enum, size_t N>
std::vector<std::pair<QString, QString>> pickerItems(const std::array<Enum, N>& cases)
{
    std::vector<std::pair<QString, QString>> items;
    for (Enum value : cases) {
        // The length is passed along with the pointer, so the raw text need not end in a null
        // character.
        const auto raw = rawValue(value);
        items.emplace_back(label(value), QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
    }
    return items;
}

// Returns a row without a parent; the layout it is added to takes ownership. The stretch keeps the
// title at the left and the picker at the right.
QBoxLayout* pickerRow(const QString& title, SettingsPicker* picker, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeSettingsTitle(title, parent), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(picker, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The pickers are created first and placed further down, so the order of the page is set by the
// addLayout calls, not by these lines.
ExportSettingsPage::ExportSettingsPage(SettingsModel& view, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
{
    formatPicker_ = new SettingsPicker(view, "exportFormat", pickerItems(allExportFormats), 90, this);
    bitDepthPicker_ = new SettingsPicker(view, "exportBitDepth", pickerItems(allExportBitDepths), 130, this);
    numberingPicker_ = new SettingsPicker(view, "numberingPosition", pickerItems(allNumberingPositions), 130, this);

    // Makes one checkbox with its captions close below it. The reference captures are fine because
    // the lambda is used only while the constructor runs; the returned stack must be added to the
    // page layout, which then owns it.
    const auto block = [this, &view, &colors](const char* key, const QString& label, const QStringList& captions) {
        QBoxLayout* stack = makeSettingsStack(4);
        SlotCheckbox* box = makeSettingsToggle(view, colors, key, label, this);
        // toggle looks the box up by this name, so it must stay equal to the settings key.
        box->setObjectName(QString::fromLatin1(key));
        stack->addWidget(box, 0, Qt::AlignLeft);
        for (const QString& caption : captions)
            stack->addWidget(makeSettingsCaption(caption, this));
        return stack;
    };

    // The wide gap of 18 separates the groups, while the inner stacks use 4 to hold a caption to
    // its control.
    QBoxLayout* page = makeSettingsStack(18);
    setLayout(page);
    page->addLayout(pickerRow(QStringLiteral("Export as"), formatPicker_, this));
    QBoxLayout* bitDepth = makeSettingsStack(4);
    bitDepth->addLayout(pickerRow(QStringLiteral("Bit depth"), bitDepthPicker_, this));
    page->addLayout(bitDepth);
    page->addLayout(block("normalizeRenders", QStringLiteral("Normalize renders"),
        { QStringLiteral("The engine works with 32-bit float audio internally.") }));
    page->addWidget(makeSettingsDivider(this));
    QBoxLayout* numbering = makeSettingsStack(4);
    numbering->addLayout(pickerRow(QStringLiteral("Render numbers"), numberingPicker_, this));
    numbering->addWidget(
        makeSettingsCaption(QStringLiteral("Where the number goes in the name of a render: 2.3.1.name or name.2.3.1"), this));
    numbering->addWidget(makeSettingsCaption(
        QStringLiteral("What the numbers mean: [CurrentColumn].[ParentRender].[RenderCounter].name"), this));
    page->addLayout(numbering);
    page->addLayout(block("exportWithSourceName", QStringLiteral("Export with source name"),
        { QStringLiteral("In the folder you choose, the renders go into one more folder: the name of the sample in "
                         "the sampler, or of the instrument. (The automatic folder on the Desktop already has that "
                         "name.)") }));
    page->addLayout(block("exportSubfolders", QStringLiteral("Export in subfolders"),
        { QStringLiteral("Each column gets its own folder: generation 1, generation 2, …") }));
    page->addLayout(block("autoExport", QStringLiteral("Auto export"),
        { QStringLiteral("Every render is written to the output folder as soon as it is made.") }));
    page->addStretch(1);
}

// Searches the page's children by object name and returns null when no checkbox has that key. The
// pickers are not found this way, as they get no object name here and have another type.
SlotCheckbox* ExportSettingsPage::toggle(const char* key) const
{
    return findChild<SlotCheckbox*>(QString::fromLatin1(key));
}
