#pragma once

#include "core/AlertPresenter.h"
#include "engine/EvolveOptions.h"
#include "engine/SoundItem.h"

#include <QString>
#include <Qt>

#include <functional>
#include <vector>

// The rules of the Evolve strip, without a widget: what the Evolve button does
// with the modifier keys, its title and enabled state, when the Evolve mode is
// fixed, how the mode steps and the options reset, and the strip's texts.
//
// Ctrl stands for the Command key and Shift for the Option key: the usual
// Linux window managers keep Alt with a press for moving the window, so an
// Alt-click never reaches it. Alt and Meta are ignored throughout. Main
// thread only.
struct EvolveControls {
    using Columns = std::vector<std::vector<SoundItem>>;

    // What the Evolve button does now.
    enum class ActionKind { evolve, evolveSource, evolvePreview, sourcePreview };

    // Whether each action may run now.
    struct Flags {
        bool canEvolve = false;
        bool canEvolveSource = false;
        bool canPreviewSource = false;
        bool canPreviewSelected = false;

        bool operator==(const Flags&) const = default;
    };

    // What the button runs; each may be empty.
    struct Actions {
        // A plain Evolve: from the selected render, else from the source.
        std::function<void()> onEvolve;
        // Start again from the sample or instrument.
        std::function<void()> onEvolveSource;
        // A preview; true: from the selected render, false: from the source.
        std::function<void(bool fromSelected)> onPreview;
    };

    // The Evolve mode may change only while no column holds a render; empty
    // columns do not count.
    static bool isModeFixed(const Columns& columns);

    // The key that stands for the Option key on the button.
    static constexpr Qt::KeyboardModifier previewKey = Qt::ShiftModifier;

    // Only Ctrl and the preview key of `modifiers`.
    static Qt::KeyboardModifiers heldKeys(Qt::KeyboardModifiers modifiers);
    // `evolve` unless hovered; while hovered Ctrl alone evolveSource, Shift
    // alone evolvePreview, both sourcePreview.
    static ActionKind actionKind(bool buttonIsHovered, Qt::KeyboardModifiers heldKeys);
    // "Evolve", "Evolve Source", "Evolve Preview", "Source Preview".
    static QString buttonTitle(ActionKind kind);
    static bool isEnabled(ActionKind kind, const Flags& flags);
    // A click with `modifiers` (those of the click itself, not the held keys):
    // Ctrl+Shift previews from the source, Ctrl alone evolves the source,
    // Shift alone previews from the selected render when that may run (else
    // from the source), nothing of those a plain Evolve.
    static void performClick(Qt::KeyboardModifiers modifiers, const Flags& flags, const Actions& actions);

    // The next mode written into `options`; none when the mode is fixed.
    static std::optional<EvolveOptions> steppedMode(const EvolveOptions& options, bool isModeFixed);
    // The defaults (1 generation, first, 4 samples, DNA Based), keeping the
    // current mode while it is fixed.
    static EvolveOptions resetOptions(const EvolveOptions& options, bool isModeFixed);
    // What a step while the mode is fixed shows.
    static Alert modeFixedAlert();

    // The Deviation as a whole per cent, rounded as "%.0f" rounds: 0.07 "7%".
    static QString deviationText(double deviation);
    // The button's tooltip: what a click does, and with which keys.
    static QString buttonToolTip();
    // The count under the button: renderCountText while the options differ
    // from the default, else a single space so the line keeps its height.
    static QString countLine(const EvolveOptions& options);
};
