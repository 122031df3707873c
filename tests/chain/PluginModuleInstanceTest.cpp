/*
 * Takes a plug-in slot through its life: empty, loading, loaded, overtaken by another load,
 * unloaded and destroyed. Loads are coroutines that waitForTask runs to their end, except where a
 * Gate holds one open so that something else can happen in between. Hosted plug-ins are played by
 * scripted backends: a test sets their fields, then reads what the slot, its parameter tracking
 * and the prepared render job made of them. Counters of notifications and chain changes pin how
 * often an edit is announced, so a setter that announces twice or not at all is noticed.
 */
#include "chain/DefaultConfigurations.h"
#include "chain/ModuleBackend.h"
#include "chain/ModuleRenderJob.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PluginModuleInstance, ANewSlotIsEmptyAndWaitsForAPlugin)
{
    PluginModuleInstance slot;
    EXPECT_EQ(slot.displayName(), "Choose Plugin…");
    EXPECT_FALSE(slot.isEnabled());
    EXPECT_FALSE(slot.descriptor());
    EXPECT_FALSE(slot.backend());
    EXPECT_EQ(slot.feedbackIterations(), 1.0);
    EXPECT_EQ(slot.iterationDeviation(), 0.1);
    EXPECT_EQ(slot.loopBackTo(), 0);
    EXPECT_EQ(slot.loopIterations(), 1.0);
    EXPECT_EQ(slot.midi().notePitch(), 60.0);
    EXPECT_EQ(slot.midi().noteVelocity(), 100.0);
    EXPECT_EQ(slot.midi().noteLength(), (LFOSyncValue { -2, LFONoteKind::straight }));
    EXPECT_FALSE(slot.midiSequence());
    EXPECT_FALSE(slot.hasPluginEditor());
    // Without a backend there is nothing to render, so the result is empty.
    EXPECT_FALSE(slot.prepareRender({}, false, 0.2, 0.5));
    EXPECT_EQ(slot.tracking().displayValue(3), "0%");
    EXPECT_NE(slot.id(), PluginModuleInstance().id());

    // The name of a missing plug-in is shown only if it is known; without one the slot goes back
    // to its prompt.
    slot.setMissingPluginData(MissingPluginData { nullptr, "Lost Reverb" });
    EXPECT_EQ(slot.displayName(), "Missing: Lost Reverb");
    slot.setMissingPluginData(MissingPluginData { nullptr, std::nullopt });
    EXPECT_EQ(slot.displayName(), "Choose Plugin…");
}

TEST(PluginModuleInstance, LoadingABuiltInModuleTracksItsParametersAndEnablesTheSlot)
{
    PluginModuleInstance slot;
    slot.setMissingPluginData(MissingPluginData { nullptr, "Old" });
    // Set before the load, to show below that loading does not reset it.
    slot.setFeedbackIterations(3);
    int chainChanges = 0;
    slot.setOnChainChange([&chainChanges] { ++chainChanges; });
    QSignalSpy trackedChanges(&slot.tracking(), &ParameterTracking::trackedParametersChanged);
    QSignalSpy loadingChanges(&slot, &PluginModuleInstance::loadingChanged);
    NotificationCounter notifications;

    waitForTask(slot.load(moduleDescriptor(ModuleType::reverb, "Reverb"), false));

    ASSERT_TRUE(slot.backend());
    EXPECT_EQ(slot.displayName(), "Reverb");
    EXPECT_TRUE(slot.isEnabled());
    EXPECT_FALSE(slot.isLoading());
    // One change to loading and one back.
    EXPECT_EQ(loadingChanges.count(), 2);
    EXPECT_FALSE(slot.missingPluginData());
    EXPECT_FALSE(slot.loadError());
    EXPECT_EQ(slot.feedbackIterations(), 3) << "settings survive loads";
    EXPECT_EQ(chainChanges, 2) << "descriptor and enabled flag";
    EXPECT_EQ(notifications.lfoConnections, 1);
    EXPECT_EQ(trackedChanges.count(), 1);

    const auto definitions = parameterDefinitions(ModuleType::reverb);
    ASSERT_EQ(slot.trackedParameters().size(), definitions.size());
    // For a built-in module the position in the definitions is also the parameter's identifier.
    for (size_t index = 0; index < definitions.size(); ++index) {
        const TrackedParameter& entry = slot.trackedParameters()[index];
        EXPECT_EQ(entry, (TrackedParameter { index, definitions[index].name, definitions[index].isTrackedByDefault,
                             std::nullopt, 0.5, false }));
    }
    EXPECT_FALSE(slot.hasPluginEditor()) << "built-in modules have no editor of their own";
    EXPECT_FALSE(slot.presets().fileExtension());

    // A single pass renders once whatever the feedback setting; the job moves the
    // lit parameters.
    slot.tracking().setIncluded(false, 2);
    // The second argument asks for a single pass, so the result is 1 although the feedback setting
    // is 3.
    const auto prepared = slot.prepareRender({}, true, 0.0, 0.5);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->iterations, 1);
    // Identifier 2 is absent because it was switched off just above.
    EXPECT_EQ(prepared->parameterIDs, (std::vector<uint64_t> { 0, 1, 3, 4, 5 }));
    EXPECT_EQ(prepared->iterationDeviation, 0.1);
    EXPECT_TRUE(std::dynamic_pointer_cast<ModuleRenderJob>(prepared->job));
    slot.setFeedbackIterations(5);
    EXPECT_EQ(slot.prepareRender({}, false, 0.0, 0.5)->iterations, 5);

    slot.unload();
    EXPECT_FALSE(slot.backend());
    EXPECT_FALSE(slot.isEnabled());
    EXPECT_TRUE(slot.trackedParameters().empty());
    EXPECT_EQ(slot.feedbackIterations(), 5);
    // Two more than after the load, for the edits since then and the unload together.
    EXPECT_EQ(chainChanges, 4);
}

TEST(PluginModuleInstance, AStoredDefaultListReplacesTheGenericOneAfterBothAreAnnounced)
{
    ScopedPreferenceStore preferences;
    // The list is stored before the load, which looks it up under a key ending in the class ID
    // that the scripted backend reports, ABC.
    DefaultConfigurations(&preferences.store()).save({ { 5, "Old five", true }, { 9, "Nine", false } }, "vst3:effect:ABC");
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([](const PluginDescriptor&) {
        auto backend = std::make_shared<ScriptedBackend>(numberedParameters(10, 2));
        backend->scriptedClassID = "ABC";
        return backend;
    }));
    PluginModuleInstance slot;
    NotificationCounter notifications;
    waitForTask(slot.load(vst3Descriptor("Comp"), false));
    // The generic list is announced first and the stored one after it, each once.
    EXPECT_EQ(notifications.lfoConnections, 2);
    // The stored list decides which parameters are tracked and lit, while the names come from the
    // backend: "Old five" becomes "P5".
    EXPECT_EQ(slot.trackedParameters(),
        (std::vector<TrackedParameter> { { 5, "P5", true, std::nullopt, 0.5, false },
            { 9, "P9", false, std::nullopt, 0.5, false } }));
    EXPECT_TRUE(slot.hasPluginEditor());
    EXPECT_EQ(slot.presets().fileExtension(), "vstpreset");
    EXPECT_EQ(waitForTask(slot.presets().data()), QByteArray("vst3 preset"));
}

TEST(PluginModuleInstance, AFailedLoadKeepsThePluginThatWasThere)
{
    PluginModuleInstance slot;
    waitForTask(slot.load(moduleDescriptor(ModuleType::delay, "Delay"), false));
    const auto backend = slot.backend();
    slot.tracking().setIncluded(false, 1);
    // Copied after an edit, so the comparison below covers the slot's own settings as well as the
    // parameter names.
    const auto tracked = slot.trackedParameters();

    // Nothing hosts VST3 plug-ins in this test.
    waitForTask(slot.load(vst3Descriptor("Missing host"), false));
    ASSERT_TRUE(slot.loadError());
    // Only the name of the format is looked for, so the rest of the message may change.
    EXPECT_NE(slot.loadError()->find("VST3"), std::string::npos) << *slot.loadError();
    EXPECT_FALSE(slot.isLoading());
    EXPECT_EQ(slot.backend(), backend);
    EXPECT_EQ(slot.displayName(), "Delay");
    EXPECT_EQ(slot.trackedParameters(), tracked);
    EXPECT_TRUE(slot.prepareRender({}, false, 0.1, 0.5)) << "the old plug-in still renders";

    waitForTask(slot.load(moduleDescriptor(ModuleType::chorus, "Chorus"), false));
    EXPECT_FALSE(slot.loadError()) << "a new load clears the old error";
}

// Opened by the test to let a gated load finish.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

QCoro::Task<std::shared_ptr<PluginBackend>> gatedBackend(Gate* gate, std::shared_ptr<PluginBackend> backend)
{
    // The signal is not remembered, so the gate has to be opened after the load has reached this
    // point. Until then the coroutine's parameter keeps the backend alive.
    co_await qCoro(gate, &Gate::opened);
    co_return backend;
}

TEST(PluginModuleInstance, ALoadOvertakenByALaterLoadOrAnUnloadInstallsNothing)
{
    // The gate and the flag are declared first because the makers, the waiting coroutines and the
    // backends all refer to them.
    Gate gate;
    bool slowBackendDestroyed = false;
    {
        ScopedHostedMaker maker(PluginDescriptor::Format::vst3, [&gate, &slowBackendDestroyed](PluginDescriptor) {
            return gatedBackend(&gate, std::make_shared<ScriptedBackend>(numberedParameters(4), &slowBackendDestroyed));
        });

        PluginModuleInstance slot;
        // The load runs within this call until the gated maker suspends it, so the slot counts as
        // loading as soon as the call returns.
        QCoro::Task<> slow = slot.load(vst3Descriptor("Slow"), false);
        EXPECT_TRUE(slot.isLoading());
        // A built-in module does not pass through the gate, so this later load finishes while the
        // first still waits.
        waitForTask(slot.load(moduleDescriptor(ModuleType::delay, "Delay"), false));
        EXPECT_EQ(slot.displayName(), "Delay");

        emit gate.opened();
        // The overtaken load is run to its end before the checks, so that it has had its chance to
        // install the wrong backend.
        waitForTask(std::move(slow));
        EXPECT_EQ(slot.displayName(), "Delay");
        EXPECT_TRUE(std::dynamic_pointer_cast<ModuleBackend>(slot.backend()));
        // Three parameters belong to the delay; the scripted backend would have brought four.
        EXPECT_EQ(slot.trackedParameters().size(), 3u);
        EXPECT_FALSE(slot.isLoading());
        EXPECT_TRUE(slowBackendDestroyed) << "the stale backend is released";

        // Cleared, or the first backend's destruction would satisfy the check at the end of this
        // round.
        slowBackendDestroyed = false;
        QCoro::Task<> overtakenByUnload = slot.load(vst3Descriptor("Slow"), false);
        slot.unload();
        // Unloading ends the loading state at once, although the coroutine is still waiting at the
        // gate.
        EXPECT_FALSE(slot.isLoading());
        emit gate.opened();
        waitForTask(std::move(overtakenByUnload));
        EXPECT_FALSE(slot.backend());
        EXPECT_FALSE(slot.isEnabled());
        EXPECT_TRUE(slowBackendDestroyed);
    }

    // A slot that goes away while its load waits is left alone.
    slowBackendDestroyed = false;
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3, [&gate, &slowBackendDestroyed](PluginDescriptor) {
        return gatedBackend(&gate, std::make_shared<ScriptedBackend>(numberedParameters(4), &slowBackendDestroyed));
    });
    // Held by pointer so that the slot can be destroyed in the middle of its load.
    auto doomed = std::make_unique<PluginModuleInstance>();
    QCoro::Task<> orphaned = doomed->load(vst3Descriptor("Slow"), false);
    doomed.reset();
    emit gate.opened();
    // The task outlives its slot. When it resumes it must notice that and not touch the slot's
    // memory, yet still finish and release the backend.
    waitForTask(std::move(orphaned));
    EXPECT_TRUE(slowBackendDestroyed);
}

TEST(PluginModuleInstance, EffectiveIterationsRoundAndCapByThePreference)
{
    ScopedPreferenceStore preferences;
    struct Case {
        double setting;
        std::optional<int> maxFeedbackIterations;
        int expected;
    };
    // The setting is rounded, with halves going up, and then held between 1 and a cap. The cap is
    // the preference, or 10 when none is stored, and is itself held to 100: a setting of 250 gives
    // 10 with no preference, 40 under 40 and 100 under 500. Not-a-number gives 1, and infinity
    // gives the cap.
    const std::vector<Case> cases {
        { 0.4, std::nullopt, 1 },
        { 1.5, std::nullopt, 2 },
        { 2.49, std::nullopt, 2 },
        { 2.5, std::nullopt, 3 },
        { -7, std::nullopt, 1 },
        { 37, std::nullopt, 10 },
        { 250, std::nullopt, 10 },
        { 250, 40, 40 },
        { 250, 500, 100 },
        { 2.5, 1, 1 },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt, 1 },
        { std::numeric_limits<double>::infinity(), std::nullopt, 10 },
    };
    for (const Case& test : cases) {
        // A case without a preference removes the key, so that the value of the case before does
        // not carry over.
        if (test.maxFeedbackIterations)
            preferences.store().setValue("maxFeedbackIterations", *test.maxFeedbackIterations);
        else
            preferences.store().remove("maxFeedbackIterations");
        EXPECT_EQ(PluginModuleInstance::effectiveIterations(test.setting), test.expected)
            << test.setting << " under " << test.maxFeedbackIterations.value_or(10);
    }
}

// A slot holding a scripted backend.
struct ScriptedSlot {
    // The maker captures this object's address, so a ScriptedSlot must stay where it was
    // constructed. The load runs in the constructor's body, when all three members exist.
    explicit ScriptedSlot(std::vector<PluginParameterInfo> offered)
        : maker(PluginDescriptor::Format::vst3, makerGiving([this, offered](const PluginDescriptor&) {
            // Each load makes a new backend and replaces the pointer, so a test that loads again
            // reads the newer one from then on.
            backend = std::make_shared<ScriptedBackend>(offered);
            return backend;
        }))
    {
        waitForTask(slot.load(vst3Descriptor("Scripted"), false));
    }
    // The latest backend made, kept alive after the slot lets go of it.
    std::shared_ptr<ScriptedBackend> backend;
    // Declared between the other two members: the slot is destroyed first, then the maker, then
    // the backend pointer it writes to.
    ScopedHostedMaker maker;
    PluginModuleInstance slot;
};

TEST(PluginModuleInstance, ModulationTakesConnectedParametersWithinTheCurvesLitOrNot)
{
    ScriptedSlot scripted(numberedParameters(6));
    PluginModuleInstance& slot = scripted.slot;
    scripted.backend->notModulatable = { 4 };
    // The curve's index comes first and the parameter's identifier second, here and in the calls
    // below.
    slot.tracking().setLFOIndex(1, 0);
    slot.tracking().setLFOAmount(-0.25, 0);
    slot.tracking().setLFOBipolar(true, 0);
    slot.tracking().setLFOIndex(3, 1); // beyond the two curves
    slot.tracking().setLFOIndex(0, 2);
    slot.tracking().setLFOAmount(0, 2); // no depth
    slot.tracking().setLFOIndex(0, 3);
    // Accepted at this point, as only 4 is refused so far. The list changed on the next line makes
    // the setup leave it out later.
    slot.tracking().setLFOIndex(0, 5);
    scripted.backend->notModulatable = { 4, 5 }; // refused since it was connected

    std::vector<LFOCurve> curves(2);
    // Curve 1 is made to differ from curve 0, so the expected setup shows which curve went to
    // which parameter.
    curves[1].hz = 3;
    curves[1].rateMode = LFORateMode::hz;
    // Of the five parameters given a curve, two remain: 0 with curve 1, and 3 with curve 0 at the
    // amount of 0.5 it started with. Parameter 1 points at curve 3 of only two, 2 has an amount of
    // zero, and 5 is now refused.
    const ModulationSetup setup = slot.tracking().modulationSetup(curves, 0.4);
    EXPECT_EQ(setup.quarterNoteSeconds, 0.4);
    EXPECT_EQ(setup,
        (ModulationSetup { { { 0, curves[1], -0.25, true }, { 3, curves[0], 0.5, false } }, 0.4 }));

    const auto prepared = slot.prepareRender(curves, false, 0.3, 0.4);
    ASSERT_TRUE(prepared);
    const auto* job = dynamic_cast<PassThroughJob*>(prepared->job.get());
    ASSERT_TRUE(job);
    // The job receives the same setup that the tracking builds when asked directly, for the same
    // curves and quarter-note length.
    EXPECT_EQ(job->modulation, setup);
    EXPECT_EQ(job->deviation, 0.3);
    EXPECT_TRUE(job->parameterIDs.empty()) << "nothing lit";

    // A backend that makes no job leads to an empty result, not to a prepared render without a
    // job.
    scripted.backend->makesJobs = false;
    EXPECT_FALSE(slot.prepareRender(curves, false, 0.3, 0.4));
}

TEST(PluginModuleInstance, DisplayValueFallsBackToAWholePercentage)
{
    ScriptedSlot scripted(numberedParameters(3));
    // As percentages these are 12.5, which rounds up to 13, and 12.4, which rounds down to 12.
    scripted.backend->values = { { 0, 0.125 }, { 1, 0.124 }, { 2, 0.9 } };
    // An empty text counts as none, so parameter 1 falls back to its percentage, while parameter 2
    // shows its own text.
    scripted.backend->texts = { { 1, "" }, { 2, "-3.0 dB" } };
    EXPECT_EQ(scripted.slot.tracking().displayValue(0), "13%");
    EXPECT_EQ(scripted.slot.tracking().displayValue(1), "12%");
    EXPECT_EQ(scripted.slot.tracking().displayValue(2), "-3.0 dB");
    EXPECT_EQ(scripted.slot.tracking().displayValue(7), "0%") << "unknown value";
}

TEST(PluginModuleInstance, ParameterListReportsRenameTrackedParametersAndRaiseTheRevision)
{
    ScriptedSlot scripted({ { 1, "Cutoff", true }, { 2, "Res", true }, { 3, "Drive", false } });
    PluginModuleInstance& slot = scripted.slot;
    // The slot sets this handler while loading; the calls below would throw if it were empty.
    ASSERT_TRUE(scripted.backend->listHandler);
    slot.tracking().setLFOIndex(2, 1);
    // Created after the connection above, so that edit is not counted.
    NotificationCounter notifications;

    // Three irregularities at once: identifier 1 is offered twice, 3 is gone, and the lit flags
    // differ from those being tracked.
    scripted.backend->offered = { { 1, "Frequency", false }, { 1, "Other", false }, { 2, "Res", false } };
    // With false the revision rises, but the names stay as they were and no connection change is
    // announced.
    scripted.backend->listHandler(false);
    EXPECT_EQ(slot.trackedParameters()[0].name, "Cutoff");
    EXPECT_EQ(slot.parameterRevision(), 1);
    EXPECT_EQ(notifications.lfoConnections, 0);

    scripted.backend->listHandler(true);
    EXPECT_EQ(slot.trackedParameters(),
        (std::vector<TrackedParameter> { { 1, "Frequency", true, 2, 0.5, false },
            { 2, "Res", true, std::nullopt, 0.5, false }, { 3, "Drive", false, std::nullopt, 0.5, false } }))
        << "the first name counts, the rest of an entry stays, and one no longer offered is kept";
    EXPECT_EQ(slot.parameterRevision(), 2);
    EXPECT_EQ(notifications.lfoConnections, 1);

    // Once its slot is gone a backend's handler does nothing.
    auto gone = std::make_unique<PluginModuleInstance>();
    // This load goes through the same maker, so scripted.backend now points to the second slot's
    // backend and keeps it alive after that slot is gone.
    waitForTask(gone->load(vst3Descriptor("Gone"), false));
    const auto handler = scripted.backend->listHandler;
    QSignalSpy revisions(&gone->tracking(), &ParameterTracking::parameterRevisionChanged);
    handler(false);
    // Shows that the handler works while its slot exists, so its silence afterwards means
    // something.
    EXPECT_EQ(revisions.count(), 1);
    gone.reset();
    // There is nothing left to compare: the test passes if the call returns without reaching into
    // the destroyed slot.
    handler(true);
}

TEST(PluginModuleInstance, TrackingListOperationsStoreAndAnnounceOnlyRealEdits)
{
    ScriptedSlot scripted(numberedParameters(10, 3));
    PluginModuleInstance& slot = scripted.slot;
    // Leaves three of the ten offered parameters tracked, hence the seven untracked ones counted
    // next.
    slot.tracking().setTrackedParameters(
        { slot.trackedParameters()[0], slot.trackedParameters()[4], slot.trackedParameters()[7] });
    EXPECT_EQ(slot.tracking().untrackedParameterCount(), 7);

    NotificationCounter notifications;
    slot.tracking().trackAllParameters(false);
    EXPECT_EQ(notifications.lfoConnections, 7) << "stored after each append";
    EXPECT_EQ(slot.tracking().untrackedParameterCount(), 0);
    ASSERT_EQ(slot.trackedParameters().size(), 10u);
    // Index 3 is the first entry appended after the three that were kept, and P1 is the first
    // parameter missing from them.
    EXPECT_EQ(slot.trackedParameters()[3], (TrackedParameter { 1, "P1", false, std::nullopt, 0.5, false }))
        << "appended unlit even though the backend offers it lit";

    struct Case {
        const char* name;
        std::function<void()> operation;
        int notifications;
    };
    // The cases run in this order on one slot and build on each other: parameter 8 is connected,
    // then refused a second curve, then disconnected. Reordering them changes the counts and the
    // final state checked below.
    const std::vector<Case> cases {
        { "amount above 1", [&] { slot.tracking().setLFOAmount(1.7, 4); }, 1 },
        { "amount below -1", [&] { slot.tracking().setLFOAmount(-3, 7); }, 1 },
        { "unknown identifier", [&] { slot.tracking().setLFOAmount(0.2, 99); }, 0 },
        { "include unknown", [&] { slot.tracking().setIncluded(true, 99); }, 0 },
        { "include", [&] { slot.tracking().setIncluded(true, 9); }, 1 },
        { "bipolar", [&] { slot.tracking().setLFOBipolar(true, 9); }, 1 },
        { "connect", [&] { slot.tracking().setLFOIndex(2, 8); }, 1 },
        { "connect refused", [&] { scripted.backend->notModulatable = { 8 }; slot.tracking().setLFOIndex(5, 8); }, 0 },
        { "disconnect always allowed", [&] { slot.tracking().setLFOIndex(std::nullopt, 8); }, 1 },
        { "untrack unknown still stores", [&] { slot.tracking().untrackParameter(99); }, 1 },
        { "untrack", [&] { slot.tracking().untrackParameter(0); }, 1 },
    };
    for (const Case& test : cases) {
        // Counted per case, so a wrong count is reported under the name of the operation that
        // caused it.
        const int before = notifications.lfoConnections;
        test.operation();
        EXPECT_EQ(notifications.lfoConnections - before, test.notifications) << test.name;
    }
    const auto entry = [&](uint64_t id) {
        // The identifier must be one that is still tracked, as the iterator is dereferenced
        // without a check for the end.
        return *std::find_if(slot.trackedParameters().begin(), slot.trackedParameters().end(),
            [id](const TrackedParameter& parameter) { return parameter.id == id; });
    };
    // Amounts are held to the range from -1 to 1, so 1.7 is stored as 1 and -3 as -1.
    EXPECT_EQ(entry(4).lfoAmount, 1.0);
    EXPECT_EQ(entry(7).lfoAmount, -1.0);
    EXPECT_EQ(entry(9), (TrackedParameter { 9, "P9", true, std::nullopt, 0.5, true }));
    EXPECT_EQ(entry(8).lfoIndex, std::nullopt);
    // Ten less the untracked parameter 0. Untracking the unknown 99 announced a change but removed
    // nothing.
    EXPECT_EQ(slot.trackedParameters().size(), 9u);
    EXPECT_EQ(slot.tracking().untrackedParameterCount(), 1);
}

TEST(PluginModuleInstance, TheEditorWindowFlagDrivesEditorAudioOnRealChanges)
{
    ScriptedSlot scripted(numberedParameters(1));
    scripted.slot.setEditorWindowOpen(true);
    // Repeats the value already set, which is no real change.
    scripted.slot.setEditorWindowOpen(true);
    waitForTask(scripted.slot.load(vst3Descriptor("Again"), false));
    // The pointer now refers to the backend of the second load, so the calls made on the first one
    // do not appear here.
    EXPECT_EQ(scripted.backend->editorAudioCalls, std::vector<bool> {}) << "a fresh backend";
    EXPECT_FALSE(scripted.slot.isEditorWindowOpen()) << "loading closes the editor";
    scripted.slot.setEditorWindowOpen(true);
    scripted.slot.unload();
    // Opening gave true and the unload gave false, so unloading also ends editor audio. The list
    // can still be read because scripted.backend keeps the unloaded backend alive.
    EXPECT_EQ(scripted.backend->editorAudioCalls, (std::vector<bool> { true, false }));
    EXPECT_EQ(scripted.backend->editHandlerRemovals, 1);
}

} // namespace

#include "PluginModuleInstanceTest.moc"
