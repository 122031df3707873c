/*
 * Turns clicks and drags on renders into changes of the selection held by RenderColumns, and calls
 * the window's actions for playing and evolving. handleTap tries Shift first, then Ctrl, then
 * treats the click as plain; only a plain click can leave a tap behind for a later double click.
 * The taps are indexed like the columns and are cut back when columnsChanged reports fewer of
 * them.
 */
#include "app/columns/RenderSelection.h"

#include "app/columns/RenderColumns.h"
#include "app/window/KeyboardFocus.h"

#include <algorithm>

RenderSelection::RenderSelection(RenderColumns& renderColumns, KeyboardFocus& keyboardFocus,
    Actions actions, Clock clock, QObject* parent)
    : QObject(parent)
    , renderColumns_(renderColumns)
    , keyboardFocus_(keyboardFocus)
    , actions_(std::move(actions))
    , clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    // Without this, a tap on a removed column would stay behind for whatever column later takes
    // its index.
    connect(&renderColumns_, &RenderColumns::columnsChanged, this, &RenderSelection::forgetGoneColumns);
}

void RenderSelection::setActions(Actions actions)
{
    actions_ = std::move(actions);
}

void RenderSelection::handleTap(int column, const QUuid& render, Modifiers modifiers)
{
    // Comes before the lookups, so even a click on a render that is already gone moves the focus.
    keyboardFocus_.setPanel(FocusedPanel::renders);
    const RenderColumns::Columns& columns = renderColumns_.columns();
    if (column < 0 || static_cast<std::size_t>(column) >= columns.size())
        return;
    const std::vector<SoundItem>& sounds = columns[static_cast<std::size_t>(column)];
    const auto indexOf = [&sounds](const QUuid& id) {
        return std::find_if(sounds.begin(), sounds.end(), [&id](const SoundItem& item) { return item.id == id; });
    };
    const auto clicked = indexOf(render);
    if (clicked == sounds.end())
        return;

    if (modifiers.shift) {
        if (const std::optional<QUuid> anchor = renderColumns_.selectedSoundID()) {
            // An anchor in another column gives no range. The click then falls through and acts as
            // a Ctrl click if Ctrl is held too, else as a plain one.
            if (const auto anchorRow = indexOf(*anchor); anchorRow != sounds.end()) {
                // The range runs either way: anchor at row 3 and click at row 1 select rows 1 to
                // 3. The anchor stays, so Shift on row 5 next selects 3 to 5.
                const auto [first, last] = std::minmax(anchorRow, clicked);
                std::set<QUuid> range;
                for (auto row = first; row <= last; ++row)
                    range.insert(row->id);
                renderColumns_.setSelectedSoundIDs(std::move(range));
                // A click with a modifier breaks a double click: plain, Shift, plain in quick
                // succession does not evolve.
                forget(column);
                return;
            }
        }
    }
    if (modifiers.command) {
        std::set<QUuid> selected = renderColumns_.selectedSoundIDs();
        // erase answers 0 when the render was not selected, which makes this click an addition.
        // Only an addition moves the anchor.
        if (selected.erase(render) == 0) {
            selected.insert(render);
            renderColumns_.setSelectedSoundID(render);
        }
        renderColumns_.setSelectedSoundIDs(std::move(selected));
        forget(column);
        return;
    }

    const SoundItem item = *clicked; // the callbacks may change the columns
    // The selection is set before either action runs, since onEvolve gets no argument and works
    // from the selected render.
    renderColumns_.setSelectedSoundID(render);
    renderColumns_.setSelectedSoundIDs({ render });
    const auto now = clock_();
    if (isDoubleClick(column, render, now)) {
        // The tap is used up, so a third click starts afresh: clicks at 0, 150 and 300 ms play,
        // evolve and play, rather than evolving twice.
        forget(column);
        if (actions_.onEvolve)
            actions_.onEvolve();
        return;
    }
    if (actions_.onSelect)
        actions_.onSelect(item);
    // The list grows only as far as the clicked column; columns never clicked have no entry or an
    // empty one.
    if (taps_.size() <= static_cast<std::size_t>(column))
        taps_.resize(static_cast<std::size_t>(column) + 1);
    taps_[static_cast<std::size_t>(column)] = Tap { render, now };
}

bool RenderSelection::isDoubleClick(int column, const QUuid& render, std::chrono::steady_clock::time_point now) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= taps_.size())
        return false;
    const std::optional<Tap>& tap = taps_[static_cast<std::size_t>(column)];
    // The limit itself is excluded: 399 ms after the tap is a double click, 400 ms is not. The tap
    // must also be on the same render, not just in the same column.
    return tap && tap->render == render && now - tap->time < doubleClickWindow;
}

std::vector<SoundItem> RenderSelection::selectForDrag(const QUuid& render)
{
    keyboardFocus_.setPanel(FocusedPanel::renders);
    // Dragging a render that is already selected leaves the whole selection and the anchor as they
    // are, so several can be dragged together.
    if (!renderColumns_.selectedSoundIDs().contains(render)) {
        renderColumns_.setSelectedSoundID(render);
        renderColumns_.setSelectedSoundIDs({ render });
    }
    // Read back from the columns, so a render that no column holds gives an empty list.
    return renderColumns_.selectedRenders();
}

std::optional<int> RenderSelection::columnHolding(const std::vector<std::vector<SoundItem>>& columns, const QUuid& render)
{
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const std::vector<SoundItem>& sounds = columns[column];
        if (std::any_of(sounds.begin(), sounds.end(), [&render](const SoundItem& item) { return item.id == render; }))
            return static_cast<int>(column);
    }
    return std::nullopt;
}

bool RenderSelection::revealsNewColumn(std::size_t oldCount, std::size_t newCount)
{
    // From 2 to 3 columns is true; 3 to 3 and 3 to 1 are false.
    return newCount > oldCount && newCount > 0;
}

void RenderSelection::forget(int column)
{
    // taps_ may be shorter than the columns, so a missing entry already means no tap. The column
    // must not be negative, which handleTap has checked.
    if (static_cast<std::size_t>(column) < taps_.size())
        taps_[static_cast<std::size_t>(column)].reset();
}

void RenderSelection::forgetGoneColumns()
{
    // The minimum only ever shortens the list: with 3 taps and 2 columns left the third goes,
    // while added columns change nothing.
    taps_.resize(std::min(taps_.size(), renderColumns_.columns().size()));
}
