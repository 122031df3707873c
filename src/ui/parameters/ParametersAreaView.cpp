/*
 * Switches one area between the Parameters panel and the sampler settings. The panel lives as long
 * as the area and is only hidden, while the sampler view is made and dropped in follow(), which
 * runs on focus and source changes. Whichever of the two shows supplies the least height.
 */
#include "ui/parameters/ParametersAreaView.h"

#include "app/chain/ChainPanelState.h"
#include "app/keyboard/KeyboardNavigation.h"
#include "app/source/SourcePanelState.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/SamplerSettingsView.h"
#include "ui/parameters/TrackedParameterGrid.h"

#include <QVBoxLayout>

ParametersAreaView::ParametersAreaView(SourcePanelState& sourcePanel, ChainPanelState& chainPanel,
    KeyboardNavigation& keyboard, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , sourcePanel_(sourcePanel)
    , colors_(colors)
    , panel_(new ParameterPanelView(chainPanel, colors, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel_);
    connect(panel_, &ParameterPanelView::leastHeightChanged, this, &ParametersAreaView::leastHeightChanged);
    connect(&keyboard.focus(), &KeyboardFocus::changed, this, &ParametersAreaView::follow);
    for (auto changed : { &SourcePanelState::sourceModeChanged, &SourcePanelState::sourceChanged })
        connect(&sourcePanel, changed, this, &ParametersAreaView::follow);
    // New settings for the same sample need only fresh values, not a new view.
    connect(&sourcePanel, &SourcePanelState::sampleSettingsChanged, this, [this] {
        if (sampler_)
            sampler_->refresh();
    });
    follow();
}

ParametersAreaView::~ParametersAreaView() = default;

void ParametersAreaView::follow()
{
    SourcePanelState& source = sourcePanel_;
    const bool showsSampler = source.showsSamplerSettings();
    // The source is read only while the sampler settings show; otherwise the null ID stands in.
    const QUuid soundID = showsSampler ? source.source()->sound.id : QUuid();
    if (sampler_ && (!showsSampler || soundID != samplerSoundID_)) {
        // Later: the change may come from inside the view's own event handling.
        sampler_->hide();
        sampler_->deleteLater();
        sampler_ = nullptr;
    }
    if (showsSampler && !sampler_) {
        // `source` refers to the panel state itself, not to a local copy, so the captures stay
        // valid after follow() returns. That state has to outlive the view.
        sampler_ = new SamplerSettingsView(colors_, *source.source(),
            { [&source] { return source.sampleSettings(); },
                [&source](SampleSettings settings) { source.setSampleSettings(settings); } },
            source.samplerPitch(), this);
        samplerSoundID_ = soundID;
        connect(sampler_->pitchGrid(), &TrackedParameterGrid::leastHeightChanged, this,
            &ParametersAreaView::leastHeightChanged);
        layout()->addWidget(sampler_);
        // At once, not when the layout's queued show comes round.
        sampler_->show();
    }
    // Hidden, the Parameters panel ends its slot's configure mode.
    const bool changed = panel_->isHidden() != showsSampler;
    panel_->setVisible(!showsSampler);
    // Sent last, so that a listener calling leastHeight() finds the sampler view and the panel in
    // their new state.
    if (changed)
        emit leastHeightChanged();
}

int ParametersAreaView::leastHeight() const
{
    return sampler_ ? sampler_->pitchGrid()->leastHeight() : panel_->leastHeight();
}
