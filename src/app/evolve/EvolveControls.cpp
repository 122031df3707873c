/*
 * Decides what the Evolve button and its options do, as pure functions of their arguments: nothing
 * is stored, so the functions may be called in any order. For display, raw modifiers are meant to
 * pass through heldKeys to actionKind, whose result selects the title and the enabled state. A
 * click takes a separate path: performClick reads the modifiers anew and calls at most one action.
 * Both paths rank the keys alike, so a change to one mapping needs the same change in the other.
 */
#include "app/evolve/EvolveControls.h"

#include <algorithm>

bool EvolveControls::isModeFixed(const Columns& columns)
{
    return std::any_of(columns.begin(), columns.end(), [](const std::vector<SoundItem>& column) { return !column.empty(); });
}

Qt::KeyboardModifiers EvolveControls::heldKeys(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | previewKey);
}

EvolveControls::ActionKind EvolveControls::actionKind(bool buttonIsHovered, Qt::KeyboardModifiers held)
{
    if (!buttonIsHovered)
        return ActionKind::evolve;
    // The pair must be tested before either key alone, or Ctrl+Shift would end in the Ctrl branch.
    const bool command = held.testFlag(Qt::ControlModifier);
    const bool option = held.testFlag(previewKey);
    if (command && option)
        return ActionKind::sourcePreview;
    if (command)
        return ActionKind::evolveSource;
    if (option)
        return ActionKind::evolvePreview;
    return ActionKind::evolve;
}

QString EvolveControls::buttonTitle(ActionKind kind)
{
    switch (kind) {
    case ActionKind::evolve: return QStringLiteral("Evolve");
    case ActionKind::evolveSource: return QStringLiteral("Evolve Source");
    case ActionKind::evolvePreview: return QStringLiteral("Evolve Preview");
    case ActionKind::sourcePreview: return QStringLiteral("Source Preview");
    }
    // Reached only by a value outside the enumerators, which gives an empty title.
    return {};
}

bool EvolveControls::isEnabled(ActionKind kind, const Flags& flags)
{
    switch (kind) {
    case ActionKind::evolve: return flags.canEvolve;
    case ActionKind::evolveSource: return flags.canEvolveSource;
    // Either origin is enough, because performClick falls back to the source when the selected
    // render cannot be previewed.
    case ActionKind::evolvePreview: return flags.canPreviewSelected || flags.canPreviewSource;
    case ActionKind::sourcePreview: return flags.canPreviewSource;
    }
    return false;
}

void EvolveControls::performClick(Qt::KeyboardModifiers modifiers, const Flags& flags, const Actions& actions)
{
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    const bool option = modifiers.testFlag(previewKey);
    if (command && option) {
        if (actions.onPreview)
            actions.onPreview(false);
    } else if (command) {
        // With Ctrl held and no such action installed the click does nothing; it does not fall
        // through to a plain Evolve.
        if (actions.onEvolveSource)
            actions.onEvolveSource();
    } else if (option) {
        if (actions.onPreview)
            actions.onPreview(flags.canPreviewSelected);
    } else if (actions.onEvolve) {
        actions.onEvolve();
    }
}

std::optional<EvolveOptions> EvolveControls::steppedMode(const EvolveOptions& options, bool isModeFixed)
{
    if (isModeFixed)
        return std::nullopt;
    // Works on a copy, so the other options carry over and the caller's own stay as they were
    // until it stores the result.
    EvolveOptions stepped = options;
    stepped.setMode(next(options.mode()));
    return stepped;
}

EvolveOptions EvolveControls::resetOptions(const EvolveOptions& options, bool isModeFixed)
{
    EvolveOptions reset;
    if (isModeFixed)
        reset.setMode(options.mode());
    return reset;
}

Alert EvolveControls::modeFixedAlert()
{
    return Alert(Alert::Style::informational, QStringLiteral("The Evolve mode is fixed for this session"),
        QStringLiteral("You can only choose a mode while all columns are empty. Use Clear Columns to start fresh, "
                       "but export what you want to keep first."),
        { QStringLiteral("OK") });
}

QString EvolveControls::deviationText(double deviation)
{
    // The fraction is scaled before rounding: 0.256 becomes 25.6 and shows as "26%". The doubled
    // sign prints one per cent sign.
    return QString::asprintf("%.0f%%", deviation * 100);
}

QString EvolveControls::buttonToolTip()
{
    return QStringLiteral("Evolve: from the selected render, else from the sample or instrument\n"
                          "Ctrl-click: Evolve Source, from the sample or instrument again\n"
                          "Shift-click: Evolve Preview, played at once, nothing added\n"
                          "Ctrl+Shift-click: Source Preview");
}

QString EvolveControls::countLine(const EvolveOptions& options)
{
    return options.differsFromDefault() ? options.renderCountText() : QStringLiteral(" ");
}
