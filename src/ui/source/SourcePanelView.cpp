/*
 * Joins the source panel's state to its widgets: a stack with one page per source mode above the
 * transport. User actions go from the widgets to the state through the callbacks given at
 * construction. Changes come back as signals, and the show methods then read the current values
 * from the state and push them into the widgets, keeping no copies here. The page order in the
 * stack has to match the numeric values of SourceMode, as the mode is used directly as the page
 * index.
 */
#include "ui/source/SourcePanelView.h"

#include "app/keyboard/KeyboardNavigation.h"
#include "app/evolve/EvolveSession.h"
#include "app/source/SourcePanelState.h"
#include "app/theme/ThemeColors.h"
#include "audio/AudioPlaybackEngine.h"
#include "chain/PluginModuleInstance.h"
#include "ui/layout/PanelColumns.h"
#include "ui/source/DropZoneView.h"
#include "ui/source/FileBrowserView.h"
#include "ui/source/SourceTransportView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

SourcePanelView::SourcePanelView(SourcePanelState& sourcePanel, EvolveSession& evolveSession,
    KeyboardNavigation& keyboard, AudioPlaybackEngine& audioEngine, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , sourcePanel_(sourcePanel)
    , keyboard_(keyboard)
    , colors_(colors)
    , content_(new QStackedWidget)
    , dropZone_(new DropZoneView({
          .onSelect = keyboard.guarded([](KeyboardNavigation& live) { live.focus().setPanel(FocusedPanel::source); }),
          .onFilesDropped = sourcePanel_.guarded(&SourcePanelState::dropSampleFiles),
          .onRenderDropped = sourcePanel_.guarded(&SourcePanelState::useRenderAsSample),
          .playbackFraction = evolveSession.guarded(&EvolveSession::playbackFraction),
      }))
    , browser_(new FileBrowserView(sourcePanel_.browser(),
          {
              .onMoveToSampler = sourcePanel_.guarded(&SourcePanelState::loadDroppedAudioFile),
              .onRightClick = keyboard.guarded([](KeyboardNavigation& live) { live.focus().setPanel(FocusedPanel::browser); }),
              .onPress = keyboard.guarded([](KeyboardNavigation& live) { live.focus().setPanel(FocusedPanel::browser); }),
          }))
    , transport_(new SourceTransportView({
          .onPlayPause = evolveSession.guarded(&EvolveSession::playOriginal),
          .onStop = evolveSession.guarded(&EvolveSession::stopPlayback),
          .tabs = {
              .setMode = sourcePanel_.guarded(&SourcePanelState::setSourceMode),
              .onDropFile = sourcePanel_.guarded(&SourcePanelState::loadDroppedAudioFile),
              .onDropRender = sourcePanel_.guarded(&SourcePanelState::useRenderAsSample),
          },
      }))
{
    // The pages are added in index order: drop zone 0, instrument placeholder 1, browser 2. The
    // stack becomes the parent of these widgets and so owns them, though they were created without
    // one.
    content_->addWidget(dropZone_);
    content_->addWidget(new EmptyPanel(QStringLiteral("Instrument")));
    content_->addWidget(browser_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content_, 1);
    column->addWidget(transport_);

    // The playing state is read again along with the mode, so the drop zone and the transport do
    // not keep showing the value from before the switch.
    connect(&sourcePanel_, &SourcePanelState::sourceModeChanged, this, [this] {
        showMode();
        showPlaying();
    });
    connect(&sourcePanel_, &SourcePanelState::sourceChanged, this, [this] {
        showSource();
        showPlaying();
    });
    connect(&sourcePanel_, &SourcePanelState::sampleSettingsChanged, this, &SourcePanelView::showSource);
    connect(&keyboard.focus(), &KeyboardFocus::changed, this, [this] {
        dropZone_->setFocused(keyboard_.focus().panel() == FocusedPanel::source);
        browser_->setFocused(keyboard_.focus().panel() == FocusedPanel::browser);
    });
    connect(&audioEngine, &AudioPlaybackEngine::currentlyPlayingIDChanged, this, &SourcePanelView::showPlaying);
    connect(&audioEngine, &AudioPlaybackEngine::isPausedChanged, this, &SourcePanelView::showPlaying);
    // Connected to the instrument object held at construction. A changed descriptor can change the
    // answer of hasSource without a change of mode or source, so the transport buttons are updated
    // here as well.
    connect(sourcePanel_.instrument().get(), &PluginModuleInstance::descriptorChanged, this,
        [this] { transport_->setSourceEnabled(sourcePanel_.hasSource()); });
    for (auto changed : { &ThemeColors::modulationChanged, &ThemeColors::accentChanged })
        connect(&colors, changed, this, &SourcePanelView::showHighlight);
    connect(&colors, &ThemeColors::usesDefaultBlueChanged, this, &SourcePanelView::showHighlight);

    // The signals above report only later changes, so the present state is pushed into the widgets
    // once by hand.
    showHighlight();
    showMode();
    showSource();
    showPlaying();
    dropZone_->setFocused(keyboard.focus().panel() == FocusedPanel::source);
    browser_->setFocused(keyboard.focus().panel() == FocusedPanel::browser);
}

void SourcePanelView::setModeContent(SourceMode mode, QWidget* content)
{
    if (mode != SourceMode::instrument || !content)
        return;
    const int index = static_cast<int>(mode);
    // Fetched before the insertion, which moves the placeholder from index 1 to 2 and the browser
    // to 3. Removing the old page brings the browser back to 2, so the indices match the modes
    // again.
    QWidget* old = content_->widget(index);
    content_->insertWidget(index, content);
    content_->removeWidget(old);
    // removeWidget only takes the page out of the stack and does not delete it. A later call
    // deletes the content set earlier in the same way, so callers must not hold on to that
    // pointer.
    delete old;
    // Swapping pages can change which one the stack shows, so the page of the current mode is
    // selected again.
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
    // Read once and given to both widgets, so that they agree on the playing state.
    const bool playing = sourcePanel_.isOriginalPlaying();
    dropZone_->setPlaying(playing);
    transport_->setPlaying(playing);
}

void SourcePanelView::showHighlight()
{
    dropZone_->setHighlight(colors_.displayedModulation());
}
