#pragma once

// A main window's state over real slots and modules, a recording creature
// world, a preview output that only records, a private Desktop folder and
// preferences, a scripted instrument note renderer and counted shell hooks.

#include "app/commands/CommandRegistry.h"
#include "app/layout/PanelLayout.h"
#include "app/main/MainState.h"
#include "app/settings/CreatureSettings.h"
#include "audio/AudioDevices.h"
#include "audio/AudioPlaybackEngine.h"
#include "audio/AudioTestSupport.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "engine/EvolutionTestSupport.h"
#include "support/RecordingCreatureWorld.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace MainStateTest {

// What the scripted note renderer was called with.
struct NoteCall {
    std::shared_ptr<PluginModuleInstance> instrument;
    std::vector<LFOCurve> curves;
    bool vary = false;
    double deviation = 0;
    std::function<bool()> isStillWanted;
};

inline QCoro::Task<std::optional<SoundItem>> renderedNote(std::optional<SoundItem> note)
{
    co_return note;
}

// A render of `frames` frames of tone titled `title`, in a column of its own numbering.
inline SoundItem render(const QString& title, int64_t frames = 800)
{
    SoundItem item;
    item.plainTitle = title;
    item.rootTitle = title;
    item.numbers = { 1 };
    item.buffer = TestSignals::sine(2, frames, 8000, 440, 0.5f);
    return item;
}

class MainStateFixture : public ::testing::Test {
protected:
    ScopedPreferenceStore preferences;
    QTemporaryDir temporary;
    PanelLayout layout;
    CommandRegistry commands;
    CreatureSettings creatureSettings;
    std::unique_ptr<AudioDevices> devices;
    AudioTest::FakeOutput* output = nullptr;
    RecordingCreatureWorld* world = nullptr;
    std::vector<NoteCall> noteCalls;
    int firstScanOffers = 0;
    int dirtyRefreshes = 0;
    std::function<void()> onInstallProjectHooks;
    int projectHookInstalls = 0;
    std::unique_ptr<MainState> state;

    QString desktop() const { return temporary.filePath("Desktop"); }

    // Adjusts the setup before the state is made (effect descriptors, Desktop, intervals).
    using Adjust = std::function<void(MainState::Setup&)>;

    void makeState(const Adjust& adjust = {})
    {
        state.reset(); // before the devices it plays through
        auto* source = new AudioTest::FakeDeviceSource;
        source->list = { { "speakers", "Speakers", 8000, 2 } };
        source->defaultUID = "speakers";
        devices = std::make_unique<AudioDevices>(std::unique_ptr<AudioDeviceSource>(source));
        output = new AudioTest::FakeOutput;
        output->knownDevices = { { "speakers", { 8000, 2 } } };
        auto recorder = std::make_unique<RecordingCreatureWorld>();
        world = recorder.get();
        MainState::Setup setup {
            .layout = layout,
            .commands = commands,
            .creatureSettings = creatureSettings,
            .creatureWorld = std::move(recorder),
            .previewOutput = std::unique_ptr<PreviewOutput>(output),
            .audioDevices = devices.get(),
            .desktopFolder = desktop(),
            .noteRenderer =
                [this](std::shared_ptr<PluginModuleInstance> instrument, std::vector<LFOCurve> curves, bool vary,
                    double deviation, std::function<bool()> isStillWanted) {
                    noteCalls.push_back({ instrument, curves, vary, deviation, isStillWanted });
                    SoundItem note = render("note");
                    note.dna.slotEntries = { { instrument->id(), DNA::Role::instrument,
                        instrument->descriptor() ? std::optional(instrument->descriptor()->id) : std::nullopt, {} } };
                    return renderedNote(note);
                },
            // The built-in modules only: no test reads the disk's plug-ins unless it asks.
            .effectDescriptors = [] { return builtInModuleDescriptors(PluginDescriptor::Kind::effect); },
            .hooks = {
                .offerFirstPluginScan = [this] { ++firstScanOffers; },
                .installProjectHooks =
                    [this] {
                        ++projectHookInstalls;
                        if (onInstallProjectHooks)
                            onInstallProjectHooks();
                    },
                .refreshDirtyState = [this] { ++dirtyRefreshes; },
            },
            // Long enough never to fire by themselves; tests that want a tick shorten them.
            .intervals = { std::chrono::hours(1), std::chrono::hours(1) },
        };
        if (adjust)
            adjust(setup);
        state = std::make_unique<MainState>(std::move(setup));
    }

    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        ASSERT_TRUE(QDir().mkpath(desktop()));
    }

    // A chain slot holding a real built-in module, appended to the chain.
    std::shared_ptr<PluginModuleInstance> addModule(ModuleType type, const std::string& name)
    {
        auto slot = EvolutionTest::moduleSlot(type, name);
        ModuleStore::Slots plugins = state->moduleStore().plugins();
        plugins.push_back(slot);
        state->moduleStore().setPlugins(plugins);
        return slot;
    }

    // Loads a scripted hosted plug-in offering "P0" and "P1" into the slot.
    static void loadHosted(PluginModuleInstance& slot, const std::string& name,
        PluginDescriptor::Kind kind = PluginDescriptor::Kind::effect)
    {
        ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([](const PluginDescriptor&) {
            return std::make_shared<ScriptedBackend>(numberedParameters(2));
        }));
        waitForTask(slot.load(vst3Descriptor(name, "ABC", kind), false));
    }

    // A loaded sample whose sound is `seconds` of tone at 8 kHz.
    SourceSample sample(const QString& fileName, double seconds = 0.5)
    {
        return SourceSample::make(TestSignals::sine(2, static_cast<int64_t>(seconds * 8000), 8000, 440, 0.5f), fileName,
            temporary.filePath(fileName));
    }

    // Lets queued deliveries and zero-length timers run.
    static void settle() { QCoreApplication::processEvents(); }
};

} // namespace MainStateTest
