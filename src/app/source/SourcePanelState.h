#pragma once

#include "app/document/SampleRef.h"
#include "app/services/Guarded.h"
#include "app/source/FileBrowserModel.h"
#include "app/source/SourceMode.h"
#include "app/source/SoundFileRead.h"
#include "chain/PluginDescriptor.h"
#include "core/AudioBuffer.h"
#include "engine/SampleSettings.h"
#include "engine/SourceSample.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AudioPlaybackEngine;
class ChainPanelState;
class CommandRegistry;
class FailureNotices;
class KeyboardFocus;
class PanelLayout;
class PluginModuleInstance;
class RenderColumns;
class RenderExport;
class RunState;

// The source panel's state and actions: which tab is shown, the loaded sample
// and the sampler's settings with the sampler's pitch slot, the instrument slot
// and its picker, the file browser, and the MIDI files and plug-in presets of
// the File menu. Loads read their files on the render pool.
//
// Main thread only. Each published value has a change signal, emitted only
// when the value really changes.
class SourcePanelState : public QObject {
    Q_OBJECT
public:
    // Reads a sound file for a load or a browser preview, at most `maxSeconds`
    // of it, throwing on failure as readAudioFile does. Called on a render thread.
    using AudioFileReader = std::function<AudioBufferPtr(const QString& path, double maxSeconds)>;

    // What the panel calls in the application around the window; each may be empty.
    struct Hooks {
        // Opens a document file, asking about unsaved changes first.
        std::function<void(const QString& path)> openDocument;
        // Exports the slot's current settings as a preset file.
        std::function<void(std::shared_ptr<PluginModuleInstance> slot)> exportPluginPreset;
    };

    // The used part of the sample, as fractions of the whole file.
    struct UsedPart {
        double start = 0;
        double end = 1;

        bool operator==(const UsedPart&) const = default;
    };

    // What reading a sound file on the render pool gave.
    using FileRead = SoundFileRead;

    // The window's objects the panel reads and moves; each must outlive it.
    struct Parts {
        AudioPlaybackEngine& audioEngine;
        RenderColumns& renderColumns;
        RenderExport& renderExport;
        // Holds the instrument slot and the sampler's pitch slot.
        ChainPanelState& chainPanel;
        PanelLayout& layout;
        FailureNotices& failureNotices;
        RunState& runState;
        KeyboardFocus& keyboardFocus;
    };

    // `audioFileReader`: readAudioFile when none.
    SourcePanelState(Parts parts, AudioFileReader audioFileReader, Hooks hooks, QObject* parent = nullptr);
    ~SourcePanelState() override;

    // See guardedBy.
    template <typename Action>
    auto guarded(Action action)
    {
        return guardedBy(*this, std::move(action));
    }

    const std::shared_ptr<PluginModuleInstance>& instrument() const { return instrument_; }
    const std::shared_ptr<PluginModuleInstance>& samplerPitch() const { return samplerPitch_; }
    FileBrowserModel& browser() const { return *browser_; }

    SourceMode sourceMode() const { return sourceMode_; }
    void setSourceMode(SourceMode mode);
    bool showInstrumentPicker() const { return showInstrumentPicker_; }
    void setShowInstrumentPicker(bool show);
    const std::optional<SourceSample>& source() const { return source_; }
    // The bare assignment; setSource is what loading a sample does.
    void setSourceSample(std::optional<SourceSample> sample);
    // A document's sample that was not found.
    const std::optional<SampleRef>& missingSample() const { return missingSample_; }
    void setMissingSample(std::optional<SampleRef> sample);
    bool isSourcePanelLocked() const { return isSourcePanelLocked_; }
    void setSourcePanelLocked(bool locked);
    const SampleSettings& sampleSettings() const { return sampleSettings_; }
    void setSampleSettings(SampleSettings settings);

    // Loads the first built-in Pitch module of the effect descriptors, sorted by
    // name, into the sampler's pitch slot, every parameter unlit; nothing when
    // there is none.
    QCoro::Task<> loadSamplerPitchModule();
    // Hands the browser its preview closure.
    void installBrowserActions();

    // In instrument mode a loaded instrument, otherwise a loaded sample.
    bool hasSource() const;
    // In browser mode an audio file chosen in the browser, otherwise hasSource.
    bool canEvolveFromSource() const;
    // The browser's selection when it is a listed sound file in browser mode.
    std::optional<QString> browserAudioSelection() const;
    // The name of what the renders come from: the instrument's in instrument
    // mode, else the sample file's without its extension; none without a source.
    std::optional<QString> sourceName() const;

    // The part of the sample in use, for the drop zone.
    UsedPart sampleUsedPart() const;
    // The loaded sample's sound plays and is not paused (never in instrument mode).
    bool isOriginalPlaying() const;
    // The Parameters panel shows the sampler settings rather than the selected slot.
    bool showsSamplerSettings() const;
    // Loads the first of the dropped local files named as a WAV or AIFF file;
    // the others are ignored.
    void dropSampleFiles(const QList<QUrl>& urls);
    // A render of the columns becomes the sample; ignored during a run.
    void useRenderAsSample(const QUuid& renderID);
    void selectInstrumentSlot();
    // Closes the picker, selects the instrument slot, moves the output folder
    // along unless the user chose one, and loads the plug-in asking for its window.
    void pickInstrument(PluginDescriptor descriptor);
    // Reads the file on the render pool, at most maxFileSeconds of it, and makes
    // it the source; moves the output folder along unless the user chose one.
    // True when the file became the source. Only the latest load started may
    // set the source: an older one that ends later answers false. A file that
    // cannot be read prints "Failed to load audio file <name>: <reason>" and
    // changes nothing. Refused while a document is being opened, with
    // sampleRefusedLine in the window.
    QCoro::Task<bool> loadSample(QString path);
    // loadSample; once the file is the source, the Sample tab shows it and
    // has the keyboard.
    QCoro::Task<> loadSampleAndShow(QString path);
    // The Sample tab's drop zone: a local file named as a WAV or AIFF file is
    // loaded and shown (loadSampleAndShow); anything else, or any drop during
    // a run, is ignored.
    void loadDroppedAudioFile(const QUrl& url);
    // Makes the sample the source, with the sampler reset to the whole sample
    // and the selection cleared.
    void setSource(SourceSample sample);
    // Every sample load started so far sets nothing when it ends.
    void dropPendingSampleLoads();
    // Reads a sound file with the window's reader, at most maxFileSeconds of it.
    QFuture<FileRead> readOnRenderPool(const QString& path) const;
    // Plays a sound file from its start without making it the source. Only the
    // latest preview or note request plays; a file that cannot be read plays
    // nothing and says nothing.
    void previewBrowserFile(const QString& path);
    // Opens a document file (a document in the browser), asking about unsaved
    // changes first.
    void openDocument(const QString& path);

    // ---- MIDI files and plug-in presets

    // The File menu's Import MIDI File…: a file chosen in the open panel goes
    // into the instrument slot, which the Instrument tab and the Parameters
    // panel then show. Without an instrument it says so and opens no panel.
    void importMIDI();
    // Export MIDI File…: the instrument's sequence as a standard MIDI file at
    // the tempo of this moment, written whole or not at all.
    void exportMIDI();
    // Export Plugin Preset…: the selected slot's preset, when its plug-in has
    // a preset format.
    void exportPreset();
    // Registers the three items above: the MIDI items may always run (each
    // says why it cannot), the preset's while the selected slot's plug-in has
    // a preset format, export running or not.
    void registerCommands(CommandRegistry& commands);

signals:
    void sourceModeChanged();
    void showInstrumentPickerChanged();
    void sourceChanged();
    void missingSampleChanged();
    void isSourcePanelLockedChanged();
    void sampleSettingsChanged();

private:
    // The keyboard follows the tab between the source and the browser.
    void followSourceMode();
    static QCoro::Task<bool> loadSampleFile(QPointer<SourcePanelState> self, QString path, QUuid token);
    static QCoro::Task<> showLoadedSample(QPointer<SourcePanelState> self, QString path);
    void followSourceName();
    static QCoro::Task<> playBrowserFile(QPointer<SourcePanelState> self, QString path, QUuid token);

    AudioPlaybackEngine& audioEngine_;
    RenderColumns& renderColumns_;
    RenderExport& renderExport_;
    ChainPanelState& chainPanel_;
    PanelLayout& layout_;
    FailureNotices& failureNotices_;
    RunState& runState_;
    KeyboardFocus& keyboardFocus_;
    AudioFileReader audioFileReader_;
    Hooks hooks_;

    std::shared_ptr<PluginModuleInstance> instrument_;
    std::shared_ptr<PluginModuleInstance> samplerPitch_;
    std::unique_ptr<FileBrowserModel> browser_;

    SourceMode sourceMode_ = SourceMode::sample;
    bool showInstrumentPicker_ = false;
    std::optional<SourceSample> source_;
    std::optional<SampleRef> missingSample_;
    bool isSourcePanelLocked_ = false;
    SampleSettings sampleSettings_;
    // Names the latest sample load; an older one finishing later sets nothing.
    QUuid sampleLoadToken_;
};
