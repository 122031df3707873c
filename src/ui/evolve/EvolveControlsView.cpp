#include "ui/evolve/EvolveControlsView.h"

#include "app/main/MainState.h"
#include "app/source/FileBrowserModel.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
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

EvolveControlsView::EvolveControlsView(MainState& state, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    const Binding<EvolveOptions> options {
        state.guarded([](MainState& live) { return live.evolveOptions(); }),
        state.guarded(&MainState::setEvolveOptions),
    };
    const auto modeIsFixed = [this] { return isModeFixed(); };
    row_ = new EvolveModeRow(colors,
        {
            .deviation = { state.guarded(&MainState::deviation), state.guarded(&MainState::setDeviation) },
            .options = options.get,
            .isModeFixed = modeIsFixed,
            .onStep = [this] { stepMode(); },
        });
    button_ = new EvolveButton(colors,
        {
            .flags = [this] { return flags(); },
            .actions = {
                .onEvolve = state.guarded(&MainState::evolveFromButton),
                .onEvolveSource = state.guarded(&MainState::evolveSource),
                .onPreview = state.guarded([](MainState& live, bool fromSelected) { live.preview(fromSelected, false, false); }),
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
    column->addStretch(1);

    for (auto changed : { &MainState::evolveOptionsChanged, &MainState::isEvolvingChanged })
        connect(&state, changed, this, &EvolveControlsView::refresh);
    for (auto changed : { &SourcePanelState::sourceChanged, &SourcePanelState::sourceModeChanged })
        connect(&state.sourcePanel(), changed, this, &EvolveControlsView::refresh);
    for (auto changed : { &RenderColumns::columnsChanged, &RenderColumns::selectedSoundIDChanged })
        connect(&state.renderColumns(), changed, this, &EvolveControlsView::refresh);
    connect(&state, &MainState::deviationChanged, &row_->knob(), qOverload<>(&QWidget::update));
    connect(state.sourcePanel().instrument().get(), &PluginModuleInstance::descriptorChanged, this,
        &EvolveControlsView::refresh);
    connect(&state.sourcePanel().browser(), &FileBrowserModel::selectionChanged, this, &EvolveControlsView::refresh);
    connect(&state.sourcePanel().browser(), &FileBrowserModel::entriesChanged, this, &EvolveControlsView::refresh);
    refresh();
}

EvolveControls::Flags EvolveControlsView::flags() const
{
    const bool idle = !state_.isEvolving();
    const bool fromSource = state_.sourcePanel().canEvolveFromSource() && idle;
    const bool fromSelected = state_.renderColumns().selectedSoundID().has_value() && idle;
    return {
        .canEvolve = fromSelected || fromSource,
        .canEvolveSource = fromSource,
        .canPreviewSource = fromSource,
        .canPreviewSelected = fromSelected,
    };
}

bool EvolveControlsView::isModeFixed() const
{
    return EvolveControls::isModeFixed(state_.renderColumns().columns());
}

void EvolveControlsView::stepMode()
{
    const std::optional<EvolveOptions> stepped = EvolveControls::steppedMode(state_.evolveOptions(), isModeFixed());
    if (!stepped) {
        runAlert(EvolveControls::modeFixedAlert());
        return;
    }
    state_.setEvolveOptions(*stepped);
}

void EvolveControlsView::refresh()
{
    countLine_->setText(EvolveControls::countLine(state_.evolveOptions()));
    row_->update();
    button_->refresh();
}
