#include "ui/source/SourcePanelView.h"

#include "app/main/MainState.h"
#include "app/theme/ThemeColors.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/PluginModuleInstance.h"
#include "ui/layout/PanelColumns.h"
#include "ui/source/DropZoneView.h"
#include "ui/source/FileBrowserView.h"
#include "ui/source/SourceTransportView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

SourcePanelView::SourcePanelView(MainState& state, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , colors_(colors)
    , content_(new QStackedWidget)
    , dropZone_(new DropZoneView({
          .onSelect = state.guarded([](MainState& live) { live.setKeyFocus(KeyboardFocus::source); }),
          .onFilesDropped = state.guarded(&MainState::dropSampleFiles),
          .onRenderDropped = state.guarded(&MainState::useRenderAsSample),
          .playbackFraction = state.evolveSession().guarded(&EvolveSession::playbackFraction),
      }))
    , browser_(new FileBrowserView(state.browser(),
          {
              .onMoveToSampler = state.guarded(&MainState::loadDroppedAudioFile),
              .onRightClick = state.guarded([](MainState& live) { live.setKeyFocus(KeyboardFocus::browser); }),
              .onPress = state.guarded([](MainState& live) { live.setKeyFocus(KeyboardFocus::browser); }),
          }))
    , transport_(new SourceTransportView({
          .onPlayPause = state.evolveSession().guarded(&EvolveSession::playOriginal),
          .onStop = state.evolveSession().guarded(&EvolveSession::stopPlayback),
          .tabs = {
              .setMode = state.guarded(&MainState::setSourceMode),
              .onDropFile = state.guarded(&MainState::loadDroppedAudioFile),
              .onDropRender = state.guarded(&MainState::useRenderAsSample),
          },
      }))
{
    content_->addWidget(dropZone_);
    content_->addWidget(new EmptyPanel(QStringLiteral("Instrument")));
    content_->addWidget(browser_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content_, 1);
    column->addWidget(transport_);

    connect(&state, &MainState::sourceModeChanged, this, [this] {
        showMode();
        showPlaying();
    });
    connect(&state, &MainState::sourceChanged, this, [this] {
        showSource();
        showPlaying();
    });
    connect(&state, &MainState::sampleSettingsChanged, this, &SourcePanelView::showSource);
    connect(&state, &MainState::keyFocusChanged, this, [this] {
        dropZone_->setFocused(state_.keyFocus() == KeyboardFocus::source);
        browser_->setFocused(state_.keyFocus() == KeyboardFocus::browser);
    });
    connect(&state.audioEngine(), &AudioPlaybackEngine::currentlyPlayingIDChanged, this, &SourcePanelView::showPlaying);
    connect(&state.audioEngine(), &AudioPlaybackEngine::isPausedChanged, this, &SourcePanelView::showPlaying);
    connect(state.instrument().get(), &PluginModuleInstance::descriptorChanged, this,
        [this] { transport_->setSourceEnabled(state_.hasSource()); });
    for (auto changed : { &ThemeColors::modulationChanged, &ThemeColors::accentChanged })
        connect(&colors, changed, this, &SourcePanelView::showHighlight);
    connect(&colors, &ThemeColors::usesDefaultBlueChanged, this, &SourcePanelView::showHighlight);

    showHighlight();
    showMode();
    showSource();
    showPlaying();
    dropZone_->setFocused(state.keyFocus() == KeyboardFocus::source);
    browser_->setFocused(state.keyFocus() == KeyboardFocus::browser);
}

void SourcePanelView::setModeContent(SourceMode mode, QWidget* content)
{
    if (mode != SourceMode::instrument || !content)
        return;
    const int index = static_cast<int>(mode);
    QWidget* old = content_->widget(index);
    content_->insertWidget(index, content);
    content_->removeWidget(old);
    delete old;
    showMode();
}

QWidget* SourcePanelView::currentContent() const
{
    return content_->currentWidget();
}

void SourcePanelView::showMode()
{
    content_->setCurrentIndex(static_cast<int>(state_.sourceMode()));
    transport_->setMode(state_.sourceMode());
    transport_->setSourceEnabled(state_.hasSource());
}

void SourcePanelView::showSource()
{
    dropZone_->setSource(state_.source());
    const MainState::UsedPart part = state_.sampleUsedPart();
    dropZone_->setUsedPart(part.start, part.end);
    dropZone_->setReversed(state_.sampleSettings().reversed);
    transport_->setSourceEnabled(state_.hasSource());
}

void SourcePanelView::showPlaying()
{
    const bool playing = state_.isOriginalPlaying();
    dropZone_->setPlaying(playing);
    transport_->setPlaying(playing);
}

void SourcePanelView::showHighlight()
{
    dropZone_->setHighlight(colors_.displayedModulation());
}
