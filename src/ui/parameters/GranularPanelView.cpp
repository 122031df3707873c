/*
 * Builds one panel per section of GranularPanelRules, with a grid in it, and records a cell for
 * each grid position. The constructor makes this frame once; buildCells() then fills the cells
 * with knob cards or placeholders, and does so again when the tracked parameters or configure mode
 * change. refresh() is the lighter path, taken when parameter values change: it keeps the widgets
 * and updates their dimming and contents. Cells find their parameter by name and their grid by
 * section title.
 */
#include "ui/parameters/GranularPanelView.h"

#include "app/parameters/GranularPanelRules.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/OctaveKeyboardView.h"
#include "ui/parameters/TrackedKnobCard.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int sectionSpacing = 8;
constexpr int granularItemSpacing = 10;
constexpr int granularPadding = 10;
constexpr double granularCornerRadius = 6;
constexpr double dimmedOpacity = 0.4;

// One titled section on its rounded group background.
class SectionPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemePalette::group);
        painter.drawRoundedRect(QRectF(rect()), granularCornerRadius, granularCornerRadius);
    }
};

// Disabling stops the input and the opacity shows it. The effect is made on the first call and
// reused afterwards; the widget owns it, and setting another effect would delete the one in place.
void setDimmed(QWidget& widget, bool dimmed)
{
    widget.setEnabled(!dimmed);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(dimmed ? dimmedOpacity : 1.0);
}

} // namespace

GranularPanelView::GranularPanelView(
    const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , slot_(std::move(slot))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    for (const GranularPanelRules::Section& section : GranularPanelRules::sections()) {
        auto* panel = new SectionPanel(this);
        auto* items = new QVBoxLayout(panel);
        items->setContentsMargins(granularPadding, granularPadding, granularPadding, granularPadding);
        items->setSpacing(granularItemSpacing);
        auto* title = new QLabel(section.title, panel);
        title->setFont(themeFont(ThemeFontWeight::emphasis, 12));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, ThemePalette::secondaryText);
        title->setPalette(palette);
        items->addWidget(title);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(granularItemSpacing);
        grid->setVerticalSpacing(granularItemSpacing);
        // Three equal cells whatever the row holds.
        for (int position = 0; position < GranularPanelRules::cellsPerRow; ++position)
            grid->setColumnStretch(position, 1);
        items->addLayout(grid);
        // Grids are stored in the order of sections(); buildCells() relies on that to turn a
        // section's position into an index.
        rows_.push_back(grid);
        // Three cells to every row; a row of two names leaves its third empty.
        for (size_t row = 0; row < section.rows.size(); ++row)
            for (size_t position = 0; position < static_cast<size_t>(GranularPanelRules::cellsPerRow); ++position)
                cells_.push_back({ section.title, static_cast<int>(row), static_cast<int>(position),
                    position < section.rows[row].size() ? section.rows[row][position] : QString() });
        if (section.title == QStringLiteral("Tuning")) {
            // Without a mask there is no keyboard, and keyboard_ stays null, which refresh()
            // checks for.
            if (std::optional<Binding<int>> mask = GranularPanelRules::customNotesMask(slot_)) {
                keyboard_ = new OctaveKeyboardView(colors, std::move(*mask), panel);
                items->addWidget(keyboard_);
            }
        }
        column->addWidget(panel);
    }
    // Spare height collects below the sections instead of spreading them apart.
    column->addStretch(1);

    connect(&slot_->tracking(), &ParameterTracking::trackedParametersChanged, this, [this] { buildCells(); });
    connect(&slot_->configureMode(), &ConfigureMode::activeChanged, this, [this] { buildCells(); });
    connect(&slot_->tracking(), &ParameterTracking::parameterRevisionChanged, this, [this] { refresh(); });
    // The signals report later changes only, so the first set of cells is made here, after the
    // grids and the keyboard exist.
    buildCells();
}

GranularPanelView::~GranularPanelView() = default;

// Null stands both for an empty cell and for a position that does not exist.
KnobCard* GranularPanelView::card(const QString& section, int row, int position) const
{
    for (const Cell& cell : cells_)
        if (cell.section == section && cell.row == row && cell.position == position)
            return cell.card;
    return nullptr;
}

void GranularPanelView::buildCells()
{
    const std::vector<TrackedParameter>& list = slot_->trackedParameters();
    const std::vector<GranularPanelRules::Section>& sections = GranularPanelRules::sections();
    for (Cell& cell : cells_) {
        // Null on the first run. Later, deleting the old widget also takes its item out of the
        // grid, which frees the position for the new one. The old card pointer dies with it, hence
        // the reset that follows.
        delete cell.widget;
        cell.card = nullptr;
        // A cell without a name skips the search, so it can't match a parameter whose name is
        // empty.
        const auto tracked = cell.name.isEmpty() ? list.end()
                                                 : std::find_if(list.begin(), list.end(), [&cell](const TrackedParameter& entry) {
                                                       return QString::fromStdString(entry.name) == cell.name;
                                                   });
        if (tracked != list.end()) {
            cell.card = new KnobCard(colors_, trackedKnobCardFields(slot_, *tracked, false));
            cell.widget = cell.card;
        } else {
            // An empty cell keeps its share of the row's width.
            cell.widget = new QWidget;
            // Expanding sideways holds the column open, while a height of 1 leaves the row's
            // height to the real cards.
            cell.widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            cell.widget->setFixedHeight(1);
        }
        const auto section = std::find_if(sections.begin(), sections.end(),
            [&cell](const GranularPanelRules::Section& candidate) { return candidate.title == cell.section; });
        // The index of the section is the index of its grid: the third section uses rows_[2].
        // Adding the widget to the grid also makes it a child of the section's panel, which owns
        // it from then on.
        rows_[static_cast<size_t>(section - sections.begin())]->addWidget(
            cell.widget, cell.row, cell.position, Qt::AlignTop);
    }
    // New cards start without dimming, so the current mode has to be applied to them.
    refresh();
}

void GranularPanelView::refresh()
{
    // Read once, so the cards and the keyboard are dimmed by the same mode.
    const GranularProcessor::Quantize mode = GranularPanelRules::quantizeMode(*slot_);
    for (const Cell& cell : cells_)
        if (cell.card) {
            setDimmed(*cell.card, GranularPanelRules::isDimmed(cell.name, mode));
            cell.card->refresh();
        }
    if (keyboard_) {
        setDimmed(*keyboard_, mode != GranularProcessor::Quantize::custom);
        keyboard_->update();
    }
}
