/*
 * Builds a column of mode row, button and count line and ties it to the session, the render
 * columns and the command registry. Input goes out through callbacks: the row sets the deviation
 * or steps the mode, the button runs commands by their ID. Changes come back as signals, most of
 * which lead to refresh(); it renews the whole panel without tracking what changed.
 */
#include "ui/evolve/EvolveControlsView.h"

#include "app/columns/RenderColumns.h"
#include "app/commands/CommandRegistry.h"
#include "app/evolve/EvolveSession.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/evolve/EvolveButton.h"
#include "ui/evolve/EvolveModeRow.h"
#include "ui/parameters/KnobView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int padding = 12;
constexpr int rowSpacing = 12;
constexpr int buttonSpacing = 4;

} // namespace

EvolveControlsView::EvolveControlsView(EvolveSession& session, const RenderColumns& renderColumns,
    CommandRegistry& commands, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , renderColumns_(renderColumns)
    , commands_(commands)
{
    // One getter and setter pair: the row gets its getter and the button the whole binding, so
    // both show the same options.
    const Binding<EvolveOptions> options {
        session.guarded([](EvolveSession& live) { return live.evolveOptions(); }),
        session.guarded(&EvolveSession::setEvolveOptions),
    };
    // Passed as a function because the answer depends on the current columns and has to be worked
    // out at each call.
    const auto modeIsFixed = [this] { return isModeFixed(); };
    row_ = new EvolveModeRow(colors,
        {
            .deviation = { session.guarded(&EvolveSession::deviation), session.guarded(&EvolveSession::setDeviation) },
            .options = options.get,
            .isModeFixed = modeIsFixed,
            .onStep = [this] { stepMode(); },
        });
    // The actions run commands in the same registry whose canRun() answers fill flags(), so what
    // the button shows and what it does rest on one source. The lambdas hold the registry by
    // reference, so it must outlive the button.
    button_ = new EvolveButton(colors,
        {
            .flags = [this] { return flags(); },
            .actions = {
                .onEvolve = [&commands] { commands.run(CommandID::evolve); },
                .onEvolveSource = [&commands] { commands.run(CommandID::evolveSource); },
                .onPreview =
                    [&commands](bool fromSelected) {
                        // This choice has to match flags(), where canPreviewSelected comes from
                        // evolveCreaturePreview and canPreviewSource from evolvePreview.
                        commands.run(fromSelected ? CommandID::evolveCreaturePreview : CommandID::evolvePreview);
                    },
            },
            .options = options,
            .isModeFixed = modeIsFixed,
        });
    countLine_ = new QLabel;
    countLine_->setFont(themeFont(ThemeFontWeight::everyday, 11));
    countLine_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    countLine_->setWordWrap(false);
    QPalette dim = countLine_->palette();
    dim.setColor(QPalette::WindowText, ThemePalette::secondaryText);
    countLine_->setPalette(dim);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(rowSpacing);
    column->addWidget(row_);
    auto* buttonBlock = new QVBoxLayout;
    buttonBlock->setSpacing(buttonSpacing);
    buttonBlock->addWidget(button_);
    buttonBlock->addWidget(countLine_);
    column->addLayout(buttonBlock);
    // Takes up the spare height, so the controls stay together at the top.
    column->addStretch(1);

    // Looping over the signals in a braced list works only while their member pointers have one
    // type; a signal with other parameters needs its own connect.
    for (auto changed : { &EvolveSession::evolveOptionsChanged, &EvolveSession::canStartRunMayHaveChanged,
             &EvolveSession::canEvolveFromSourceMayHaveChanged })
        connect(&session, changed, this, &EvolveControlsView::refresh);
    // The columns matter because isModeFixed() is worked out from them.
    for (auto changed : { &RenderColumns::columnsChanged, &RenderColumns::selectedSoundIDChanged })
        connect(&renderColumns, changed, this, &EvolveControlsView::refresh);
    connect(&commands, &CommandRegistry::canRunChanged, this, &EvolveControlsView::refresh);
    // A new deviation changes only the knob, so it alone is repainted and the full refresh is
    // spared.
    connect(&session, &EvolveSession::deviationChanged, &row_->knob(), qOverload<>(&QWidget::update));
    // No signal has arrived yet, so this first call is what gives the count line its text.
    refresh();
}

EvolveControls::Flags EvolveControlsView::flags() const
{
    return {
        .canEvolve = commands_.canRun(CommandID::evolve),
        .canEvolveSource = commands_.canRun(CommandID::evolveSource),
        .canPreviewSource = commands_.canRun(CommandID::evolvePreview),
        .canPreviewSelected = commands_.canRun(CommandID::evolveCreaturePreview),
    };
}

bool EvolveControlsView::isModeFixed() const
{
    return EvolveControls::isModeFixed(renderColumns_.columns());
}

void EvolveControlsView::stepMode()
{
    const std::optional<EvolveOptions> stepped = EvolveControls::steppedMode(session_.evolveOptions(), isModeFixed());
    // No result means the step is refused: the user gets the alert and the session's options stay
    // as they were.
    if (!stepped) {
        runAlert(EvolveControls::modeFixedAlert());
        return;
    }
    session_.setEvolveOptions(*stepped);
}

void EvolveControlsView::refresh()
{
    countLine_->setText(EvolveControls::countLine(session_.evolveOptions()));
    row_->update();
    // Unlike the row, which is only repainted, the button also has its size hint renewed, as its
    // marker follows the options.
    button_->refresh();
}
