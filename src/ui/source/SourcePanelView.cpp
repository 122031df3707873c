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
    , sourcePanel_(state.sourcePanel())
    , colors_(colors)
    , content_(new QStackedWidget)
    , dropZone_(new DropZoneView({
          .onSelect = state.guarded([](MainState& live) { live.setKeyFocus(KeyboardFocus::source); }),
          .onFilesDropped = sourcePanel_.guarded(&SourcePanelState::dropSampleFiles),
          .onRenderDropped = sourcePanel_.guarded(&SourcePanelState::useRenderAsSample),
          .playbackFraction = state.evolveSession().guarded(&EvolveSession::playbackFraction),
      }))
    , browser_(new FileBrowserView(sourcePanel_.browser(),
          {
              .onMoveToSampler = sourcePanel_.guarded(&SourcePanelState::loadDroppedAudioFile),
              .onRightClick = state.guarded([](MainState& live) { live.setKeyFocus(KeyboardFocus::browser); }),
              .onPress = state.guarded([](MainState& live) { live.setKeyFocus(KeyboardFocus::browser); }),
          }))
    , transport_(new SourceTransportView({
          .onPlayPause = state.evolveSession().guarded(&EvolveSession::playOriginal),
          .onStop = state.evolveSession().guarded(&EvolveSession::stopPlayback),
          .tabs = {
              .setMode = sourcePanel_.guarded(&SourcePanelState::setSourceMode),
              .onDropFile = sourcePanel_.guarded(&SourcePanelState::loadDroppedAudioFile),
              .onDropRender = sourcePanel_.guarded(&SourcePanelState::useRenderAsSample),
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

    connect(&sourcePanel_, &SourcePanelState::sourceModeChanged, this, [this] {
        showMode();
        showPlaying();
    });
    connect(&sourcePanel_, &SourcePanelState::sourceChanged, this, [this] {
        showSource();
        showPlaying();
    });
    connect(&sourcePanel_, &SourcePanelState::sampleSettingsChanged, this, &SourcePanelView::showSource);
    connect(&state, &MainState::keyFocusChanged, this, [this] {
        dropZone_->setFocused(state_.keyFocus() == KeyboardFocus::source);
        browser_->setFocused(state_.keyFocus() == KeyboardFocus::browser);
    });
    connect(&state.audioEngine(), &AudioPlaybackEngine::currentlyPlayingIDChanged, this, &SourcePanelView::showPlaying);
    connect(&state.audioEngine(), &AudioPlaybackEngine::isPausedChanged, this, &SourcePanelView::showPlaying);
    connect(sourcePanel_.instrument().get(), &PluginModuleInstance::descriptorChanged, this,
        [this] { transport_->setSourceEnabled(sourcePanel_.hasSource()); });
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
    content_->setCurrentIndex(static_cast<int>(sourcePanel_.sourceMode()));
    transport_->setMode(sourcePanel_.sourceMode());
    transport_->setSourceEnabled(sourcePanel_.hasSource());
}

void SourcePanelView::showSource()
{
    dropZone_->setSource(sourcePanel_.source());
    const SourcePanelState::UsedPart part = sourcePanel_.sampleUsedPart();
    dropZone_->setUsedPart(part.start, part.end);
    dropZone_->setReversed(sourcePanel_.sampleSettings().reversed);
    transport_->setSourceEnabled(sourcePanel_.hasSource());
}

void SourcePanelView::showPlaying()
{
    const bool playing = sourcePanel_.isOriginalPlaying();
    dropZone_->setPlaying(playing);
    transport_->setPlaying(playing);
}

void SourcePanelView::showHighlight()
{
    dropZone_->setHighlight(colors_.displayedModulation());
}
