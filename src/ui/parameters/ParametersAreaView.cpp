#include "ui/parameters/ParametersAreaView.h"

#include "app/main/MainState.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/SamplerSettingsView.h"

#include <QVBoxLayout>

ParametersAreaView::ParametersAreaView(MainState& state, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , colors_(colors)
    , panel_(new ParameterPanelView(state, colors, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel_);
    for (auto changed : { &MainState::keyFocusChanged, &MainState::sourceModeChanged, &MainState::sourceChanged })
        connect(&state, changed, this, &ParametersAreaView::follow);
    connect(&state, &MainState::sampleSettingsChanged, this, [this] {
        if (sampler_)
            sampler_->refresh();
    });
    follow();
}

ParametersAreaView::~ParametersAreaView() = default;

void ParametersAreaView::follow()
{
    const bool showsSampler = state_.showsSamplerSettings();
    const QUuid soundID = showsSampler ? state_.source()->sound.id : QUuid();
    if (sampler_ && (!showsSampler || soundID != samplerSoundID_)) {
        // Later: the change may come from inside the view's own event handling.
        sampler_->hide();
        sampler_->deleteLater();
        sampler_ = nullptr;
    }
    if (showsSampler && !sampler_) {
        MainState& state = state_;
        sampler_ = new SamplerSettingsView(colors_, *state.source(),
            { [&state] { return state.sampleSettings(); },
                [&state](SampleSettings settings) { state.setSampleSettings(settings); } },
            state.samplerPitch(), this);
        samplerSoundID_ = soundID;
        layout()->addWidget(sampler_);
        // At once, not when the layout's queued show comes round.
        sampler_->show();
    }
    // Hidden, the Parameters panel ends its slot's configure mode.
    panel_->setVisible(!showsSampler);
}
