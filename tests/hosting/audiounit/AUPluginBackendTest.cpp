/*
 * Exercises the backend that hosts an audio unit as two instances, one for the editor and one for
 * rendering. Parameter writes and loaded states go to the editor instance, and the tests read the
 * units directly to see that the render instance stays as it was. Other tests cover the loading
 * options, the registered maker, the filter that tells a user's edits from echoes, the pump that
 * keeps the editor instance processing, and how long instances outlive their backend. Several
 * tests change process-wide state, such as the tempo, the environment or the registered maker, and
 * put it back before they end.
 */
#include "hosting/audiounit/AUPluginBackend.h"

#include "chain/PluginBackendFactory.h"
#include "core/PreferenceStore.h"
#include "core/Tempo.h"
#include "hosting/audiounit/AUKeepAlive.h"
#include "hosting/audiounit/AudioUnitBackendMaker.h"
#include "hosting/audiounit/AudioUnitComponentManager.h"
#include "hosting/audiounit/AudioUnitError.h"
#include "hosting/audiounit/AudioUnitTestSupport.h"
#include "hosting/audiounit/PropertyList.h"
#include "support/WaitForTask.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Supplies what a backend borrows from its surroundings. The environment holds a raw pointer to
// editorAudio and a clock that reads this fixture, so backends are kept as locals of the test
// bodies, which go before the fixture's members do.
class AUPluginBackendTest : public ::testing::Test {
protected:
    std::shared_ptr<AUPluginBackend> makeBackend(std::shared_ptr<const AudioUnitComponent> component)
    {
        AUPluginBackend::Environment environment;
        environment.editorAudio = &editorAudio;
        // The clock stands still unless a test advances now, in seconds, which makes the time
        // windows of the edit filter exact instead of dependent on the machine's speed.
        environment.uptime = [this] { return now; };
        // Short enough for a test to wait until the delayed release has happened.
        environment.releaseDelay = std::chrono::milliseconds(20);
        return AUPluginBackend::make(std::move(component), std::move(environment));
    }

    static TestAudioUnit& editorUnit(const AUPluginBackend& backend) { return testUnit(backend.editorAudioUnit()); }
    static TestAudioUnit& renderUnit(const AUPluginBackend& backend) { return testUnit(backend.renderAudioUnit()); }

    // Reads the unit's own value and so bypasses the backend's normalisation. The address must
    // exist in the unit's tree, because the result of the lookup is dereferenced unchecked.
    static float plain(const std::shared_ptr<AudioUnit>& unit, uint64_t address)
    {
        return unit->parameterTree()->parameterWithAddress(address)->value();
    }

    ScopedPreferenceStore preferences;
    EditorAudioThread editorAudio;
    double now = 100;
};

// Edits the backend reported, in order.
struct RecordedEdits {
    std::vector<std::pair<uint64_t, std::string>> edits;
    PluginBackend::ParameterEditHandler handler()
    {
        return [this](uint64_t id, const std::string& name) { edits.emplace_back(id, name); };
    }
};

// Edit reports arrive through the event loop, so a test must call this before it looks at them.
// The second pass gives work that was posted during the first one a chance to run.
void deliverPostedEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(AUPluginBackendTest, OffersTheWritableParametersWithTheirValuesAndTexts)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
    // The read-only meter is left out.
    const std::vector<PluginParameterInfo> expected {
        { TestEffect::gain, "Gain", false },
        { TestEffect::feedback, "Feedback", false },
        { TestEffect::tone, "Tone", false },
        { TestEffect::mode, "Mode", false },
    };
    EXPECT_EQ(backend->parameters(), expected);
    EXPECT_TRUE(backend->isModulatable(TestEffect::gain));

    // Gain runs from 0 to 2 and starts at 1, hence 0.5. Tone runs logarithmically from 20 to 20000
    // and starts at 1000, hence log(1000 / 20) / log(20000 / 20), about 0.566.
    EXPECT_DOUBLE_EQ(*backend->normalizedValue(TestEffect::gain), 0.5);
    EXPECT_NEAR(*backend->normalizedValue(TestEffect::tone), std::log(50.0) / std::log(1000.0), 1e-6);

    backend->setNormalizedValue(TestEffect::mode, 2.0 / 3.0);
    EXPECT_EQ(backend->displayString(TestEffect::mode), "Mid");
    // A third of the way up the logarithmic range is 20 × 1000^(1/3) = 20 × 10 = 200.
    backend->setNormalizedValue(TestEffect::tone, 1.0 / 3.0);
    EXPECT_NEAR(plain(backend->editorAudioUnit(), TestEffect::tone), 200.0f, 0.01f);
    EXPECT_EQ(backend->displayString(TestEffect::tone), "200");

    // Out of range values land on the bounds; the render instance is not touched.
    backend->setNormalizedValue(TestEffect::gain, 1.7);
    EXPECT_EQ(plain(backend->editorAudioUnit(), TestEffect::gain), 2.0f);
    backend->setNormalizedValue(TestEffect::gain, -0.2);
    EXPECT_EQ(plain(backend->editorAudioUnit(), TestEffect::gain), 0.0f);
    EXPECT_EQ(plain(backend->renderAudioUnit(), TestEffect::gain), 1.0f);

    // The second id does not fit in 32 bits. It would turn into 0 if it were narrowed on the way,
    // so ids have to keep their full width. Reads of an unknown id come back empty, and a write to
    // one must simply return.
    for (const uint64_t unknown : { uint64_t { 99 }, uint64_t { 1 } << 40 }) {
        EXPECT_FALSE(backend->normalizedValue(unknown));
        EXPECT_FALSE(backend->defaultNormalizedValue(unknown));
        EXPECT_FALSE(backend->displayString(unknown));
        backend->setNormalizedValue(unknown, 0.5);
    }
}

TEST_F(AUPluginBackendTest, AUnitWithoutParametersOffersNone)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent({ .hasParameterTree = false }));
    EXPECT_TRUE(backend->parameters().empty());
    EXPECT_TRUE(backend->genericEditorParameters().empty());
    EXPECT_FALSE(backend->normalizedValue(TestEffect::gain));
    EXPECT_FALSE(backend->defaultNormalizedValue(TestEffect::gain));
    EXPECT_FALSE(backend->displayString(TestEffect::gain));
    RecordedEdits recorded;
    // With no parameters to observe, the backend refuses the handler and says so through its
    // result.
    EXPECT_FALSE(backend->setParameterEditHandler(recorded.handler()));
    // Its state is still copied into every job.
    const std::shared_ptr<PluginRenderJob> job = backend->makeRenderJob({ TestEffect::gain }, 1.0, {});
    EXPECT_TRUE(job->normalizedValues().empty());
}

TEST_F(AUPluginBackendTest, DefaultsComeFromTheUnitOrFromTheFirstValues)
{
    for (const bool reportsDefaults : { true, false }) {
        SCOPED_TRACE(reportsDefaults);
        const std::shared_ptr<AUPluginBackend> backend
            = makeBackend(makeTestEffectComponent({ .reportsDefaults = reportsDefaults }));
        // The values are moved before the defaults are asked for. When the unit reports none, the
        // backend must fall back on the values it saw at the start; reading the current ones at
        // this point would give 1.0 for both.
        backend->setNormalizedValue(TestEffect::gain, 1.0);
        backend->setNormalizedValue(TestEffect::feedback, 1.0);
        EXPECT_DOUBLE_EQ(*backend->defaultNormalizedValue(TestEffect::gain), 0.5);
        EXPECT_DOUBLE_EQ(*backend->defaultNormalizedValue(TestEffect::feedback), 0.0);
    }
}

TEST_F(AUPluginBackendTest, TheGenericEditorIsOfferedOnlyWithoutAViewOfTheUnitsOwn)
{
    const std::shared_ptr<AUPluginBackend> withView = makeBackend(makeTestEffectComponent({ .hasView = true }));
    EXPECT_TRUE(withView->hasEditor());
    EXPECT_TRUE(withView->genericEditorParameters().empty());
    EXPECT_NE(waitForTask(withView->makeEditorViewController()), nullptr);
    EXPECT_EQ(editorUnit(*withView).viewRequests(), 1); // the view made at creation is reused

    const std::shared_ptr<AUPluginBackend> without = makeBackend(makeTestEffectComponent());
    EXPECT_FALSE(without->hasEditor());
    // Without a view of its own, the unit gets a generic editor over the same parameters, in the
    // same order, as the ordinary list.
    EXPECT_EQ(without->genericEditorParameters(), without->parameters());
    EXPECT_EQ(waitForTask(without->makeEditorViewController()), nullptr);
    EXPECT_EQ(editorUnit(*without).viewRequests(), 2); // asked again, not cached
}

TEST_F(AUPluginBackendTest, StateIsSavedAsABinaryPropertyListAndLoadedBack)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
    // The saved values differ from the starting ones, and both are changed again before loading,
    // so only the loaded state can bring them back.
    backend->setNormalizedValue(TestEffect::gain, 0.25);
    backend->setNormalizedValue(TestEffect::mode, 1.0);
    const std::optional<QByteArray> saved = backend->saveState();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->startsWith("bplist00"));

    backend->setNormalizedValue(TestEffect::gain, 1.0);
    backend->setNormalizedValue(TestEffect::mode, 0.0);
    ASSERT_TRUE(backend->loadState(*saved));
    EXPECT_DOUBLE_EQ(*backend->normalizedValue(TestEffect::gain), 0.25);
    EXPECT_EQ(backend->displayString(TestEffect::mode), "High");
    // Loading reaches the editor instance alone. The render instance still has its initial gain of
    // 1.0, not the loaded 0.25, which would be 0.5 in plain terms.
    EXPECT_EQ(plain(backend->renderAudioUnit(), TestEffect::gain), 1.0f);

    // An XML list is read too; anything that is not a dictionary changes nothing.
    const PropertyList state = propertyListFromData(*saved);
    // Gain is moved away from 0.25 again, or the check after the XML load would pass even if
    // nothing had been read.
    backend->setNormalizedValue(TestEffect::gain, 1.0);
    EXPECT_TRUE(backend->loadState(propertyListData(state, PropertyListFormat::xml)));
    EXPECT_DOUBLE_EQ(*backend->normalizedValue(TestEffect::gain), 0.25);
    // This is a well-formed property list whose root has the wrong type, so it passes the parser
    // and must be refused by the check on the root.
    const QByteArray array = propertyListData(PropertyList(PropertyList::Array { PropertyList(1) }), PropertyListFormat::xml);
    for (const QByteArray& refused : { QByteArray("not a property list"), array, QByteArray() }) {
        EXPECT_FALSE(backend->loadState(refused));
        EXPECT_DOUBLE_EQ(*backend->normalizedValue(TestEffect::gain), 0.25);
    }
}

TEST_F(AUPluginBackendTest, OutOfProcessLoadingFollowsTheVariableThenThePreference)
{
    struct Case {
        const char* variable; // null: not set
        bool preference;
        bool outOfProcess;
    };
    // Of these values only "1" settles the matter by itself. With "0" or "yes" the preference
    // decides as if the variable were unset, so "0" does not turn off a preference that is on.
    const Case cases[] = {
        { nullptr, false, false },
        { nullptr, true, true },
        { "1", false, true },
        { "0", true, true },
        { "0", false, false },
        { "yes", false, false },
        { "", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + (c.preference ? " / on" : " / off"));
        if (c.variable)
            setenv("TIDEWHELK_AU_OUT_OF_PROCESS", c.variable, 1);
        else
            unsetenv("TIDEWHELK_AU_OUT_OF_PROCESS");
        // The variable and the preference have to be in place before the backend is made, because
        // the instances keep the options they were created with.
        preferences.store().setValue("auOutOfProcess", c.preference);
        const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
        EXPECT_EQ(editorUnit(*backend).options().loadOutOfProcess, c.outOfProcess);
        EXPECT_EQ(renderUnit(*backend).options().loadOutOfProcess, c.outOfProcess);
    }
    // The environment belongs to the whole process, so a value left behind would change how
    // backends load in later tests.
    unsetenv("TIDEWHELK_AU_OUT_OF_PROCESS");
}

TEST_F(AUPluginBackendTest, TheChainMakesBackendsThroughTheRegisteredMaker)
{
    // Linux has no Audio Units of its own: only components made in this process exist.
    EXPECT_TRUE(AudioUnitComponentManager::shared().components().empty());
    const std::shared_ptr<const AudioUnitComponent> component = makeTestEffectComponent();
    AudioUnitComponentManager::shared().registerComponent(component);
    // The zero leaves the subtype open, so the search matches by type and manufacturer.
    const auto listed = AudioUnitComponentManager::shared().components(
        { AudioComponentDescription::effectType, 0, testManufacturer });
    // The component is unregistered before the assertion: a failing ASSERT_EQ returns from the
    // test at once and would leave it in the shared manager.
    AudioUnitComponentManager::shared().unregisterComponent(component);
    ASSERT_EQ(listed.size(), 1u);

    PluginDescriptor descriptor;
    descriptor.name = "Test Echo";
    descriptor.source = PluginDescriptor::AudioUnitSource { listed.front() };
    // The check accepts every descriptor, so whether a backend comes out below depends on the
    // registered maker.
    setHostedPluginCheck([](const PluginDescriptor&) { return true; });
    // An empty maker stands for none at all, and asking the chain for a backend then ends in a
    // PluginBackendError.
    registerPluginBackendMaker(PluginDescriptor::Format::au, {});
    EXPECT_THROW(waitForTask(makePluginBackend(descriptor)), PluginBackendError);

    registerAudioUnitBackendMaker(editorAudio);
    const std::shared_ptr<PluginBackend> made = waitForTask(makePluginBackend(descriptor));
    EXPECT_NE(std::dynamic_pointer_cast<AUPluginBackend>(made), nullptr);
    EXPECT_EQ(made->parameters().size(), 4u);

    // A component that cannot be instantiated fails with its own reason.
    descriptor.source = PluginDescriptor::AudioUnitSource { makeTestEffectComponent({ .failsToInstantiate = true }) };
    // The exception is caught by hand because its text matters too. The unit's own AudioUnitError
    // must come through the chain with its message intact, not as a general PluginBackendError.
    try {
        waitForTask(makePluginBackend(descriptor));
        ADD_FAILURE() << "made a backend of a component that fails";
    } catch (const AudioUnitError& error) {
        EXPECT_STREQ(error.what(), "Test Echo refused to start.");
    }
    // The maker was given this fixture's editorAudio, so it is taken out, together with the check,
    // before the fixture goes away.
    registerPluginBackendMaker(PluginDescriptor::Format::au, {});
    setHostedPluginCheck({});
}

TEST_F(AUPluginBackendTest, EditsInTheUnitsViewAreReportedThroughTheTouchFilter)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent({ .hasView = true }));
    // Changing the tree directly plays the part of the unit's view, whereas setNormalizedValue is
    // the backend's own route. The filter has to tell the two apart.
    AudioUnitParameterTree& tree = *backend->editorAudioUnit()->parameterTree();
    RecordedEdits recorded;
    ASSERT_TRUE(backend->setParameterEditHandler(recorded.handler()));

    // The user turns Gain; Tone, which the view moves along, is not reported meanwhile.
    tree.parameterWithAddress(TestEffect::gain)->setValue(1.5f);
    // The clock has not moved since Gain changed, so both changes fall into the same moment and
    // only the first parameter is reported.
    tree.parameterWithAddress(TestEffect::tone)->setValue(500.0f);
    deliverPostedEvents();
    EXPECT_EQ(recorded.edits, (std::vector<std::pair<uint64_t, std::string>> { { TestEffect::gain, "Gain" } }));

    // Automation values never count; a touch and its release do.
    now += 5;
    tree.postAutomationEvents({ { AudioUnitParameterAutomationEvent::Type::value, TestEffect::feedback, 0.3f } });
    deliverPostedEvents();
    EXPECT_EQ(recorded.edits.size(), 1u);
    // Touch and release together make one edit, not two: the count goes from 1 to 2.
    tree.postAutomationEvents({ { AudioUnitParameterAutomationEvent::Type::touch, TestEffect::mode, 0 },
        { AudioUnitParameterAutomationEvent::Type::release, TestEffect::mode, 0 } });
    deliverPostedEvents();
    ASSERT_EQ(recorded.edits.size(), 2u);
    EXPECT_EQ(recorded.edits.back(), std::make_pair(TestEffect::mode, std::string("Mode")));

    // A value the backend sets echoes from the view; within 0.3 s that is not an edit.
    now += 5;
    backend->setNormalizedValue(TestEffect::feedback, 0.5);
    deliverPostedEvents();
    EXPECT_EQ(recorded.edits.size(), 2u);
    // This is just past the 0.3 s window. The same parameter that was held back as an echo now
    // counts as edited by the user.
    now += 0.31;
    tree.parameterWithAddress(TestEffect::feedback)->setValue(0.2f);
    deliverPostedEvents();
    ASSERT_EQ(recorded.edits.size(), 3u);
    EXPECT_EQ(recorded.edits.back().first, TestEffect::feedback);

    // Without a handler nothing is reported.
    backend->removeParameterEditHandler();
    // Time moves on again, so the silence that follows can only come from the removed handler and
    // not from the filter.
    now += 5;
    tree.parameterWithAddress(TestEffect::gain)->setValue(0.5f);
    deliverPostedEvents();
    EXPECT_EQ(recorded.edits.size(), 3u);
}

TEST_F(AUPluginBackendTest, EditorAudioKeepsTheEditorInstanceProcessing)
{
    Tempo::shared().setBpm(90);
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
    TestAudioUnit& unit = editorUnit(*backend);
    EXPECT_FALSE(backend->editorIsRunning());
    backend->settle(); // nothing to settle yet
    EXPECT_EQ(unit.renderCount(), 0);

    backend->setEditorAudioRunning(true);
    ASSERT_TRUE(backend->editorIsRunning());
    EXPECT_EQ(editorAudio.clientCount(), 1u);
    // Blocks are rendered by the editor audio thread, so the test waits for a count with a
    // generous deadline and does not assume a speed.
    ASSERT_TRUE(backend->keepAlive()->waitForCount(3, std::chrono::steady_clock::now() + std::chrono::seconds(10)));

    // Starting again prepares nothing anew, re-reads the tempo and replaces the pump.
    Tempo::shared().setBpm(0.5);
    backend->setEditorAudioRunning(true);
    EXPECT_EQ(unit.allocationCount(), 1);
    EXPECT_EQ(editorAudio.clientCount(), 1u);
    // Two further blocks are awaited so that some are sure to have been rendered with the new
    // tempo before the pump stops.
    const int64_t pumped = backend->keepAlive()->count();
    ASSERT_TRUE(backend->keepAlive()->waitForCount(pumped + 2, std::chrono::steady_clock::now() + std::chrono::seconds(10)));

    // Stopping renders exactly four more blocks and keeps the instance prepared.
    backend->setEditorAudioRunning(false);
    EXPECT_EQ(editorAudio.clientCount(), 0u);
    // The count is taken after the first stop, when no client is left to render in the background.
    // The second stop then adds only its own four blocks, which is why the sum can be exact.
    const int64_t stopped = backend->keepAlive()->count();
    backend->setEditorAudioRunning(false);
    EXPECT_EQ(backend->keepAlive()->count(), stopped + 4);
    EXPECT_TRUE(backend->editorIsRunning());

    // Every block was told where it is and at which tempo, 512 frames apart.
    const std::vector<TestAudioUnit::TransportAnswer> answers = unit.transportAnswers();
    ASSERT_GE(answers.size(), 3u);
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].sampleTime, static_cast<int64_t>(512 * i));
        EXPECT_EQ(answers[i].frames, 512u);
        EXPECT_EQ(answers[i].host.samplePosition, 512.0 * static_cast<double>(i));
    }
    EXPECT_EQ(answers.front().host.tempo, 90.0);
    // The tempo of 0.5 reaches the unit as 1, the lower bound.
    EXPECT_EQ(answers.back().host.tempo, 1.0);
    // The tempo is shared by the whole process, so it is set back for the tests that follow.
    Tempo::shared().setBpm(120);
}

TEST_F(AUPluginBackendTest, AUnitThatCannotRenderIsNeverKeptAlive)
{
    // There are two different reasons not to render: no output to render to, and a failure while
    // resources are allocated. Either way no client is added and settling does nothing, yet the
    // state can still be saved.
    for (const TestAudioUnitSettings& settings : { TestAudioUnitSettings { .hasOutputBus = false },
             TestAudioUnitSettings { .failsToAllocate = true } }) {
        const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent(settings));
        backend->setEditorAudioRunning(true);
        EXPECT_FALSE(backend->editorIsRunning());
        EXPECT_EQ(editorAudio.clientCount(), 0u);
        backend->settle();
        EXPECT_EQ(editorUnit(*backend).renderCount(), 0);
        EXPECT_TRUE(backend->saveState());
    }
}

TEST_F(AUPluginBackendTest, InstancesOutliveTheBackendALittleUnlessTheApplicationEnds)
{
    std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
    backend->setEditorAudioRunning(true);
    std::shared_ptr<PluginRenderJob> job = backend->makeRenderJob({}, 0, {});
    // Weak pointers watch the instances without keeping them alive; a shared pointer here would
    // defeat the test.
    const std::weak_ptr<AudioUnit> editor = backend->editorAudioUnit();
    const std::weak_ptr<AudioUnit> render = backend->renderAudioUnit();
    backend.reset();
    // The pump lets go at once, even though the instance itself stays for the release delay.
    EXPECT_EQ(editorAudio.clientCount(), 0u);
    EXPECT_FALSE(editor.expired());
    // qWaitFor runs the event loop while it waits. Ten seconds is only an upper limit for a delay
    // of 20 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.expired(); }, 10000));
    // A job keeps the render instance.
    EXPECT_FALSE(render.expired());
    // The backend's own hold has run out by now, so the job is the last owner and the render
    // instance goes with it immediately.
    job.reset();
    EXPECT_TRUE(render.expired());

    // The flag is static and applies to backends made later too. With it set, the instance must be
    // gone as soon as reset() returns, without any turn of the event loop, and it is cleared again
    // for other tests.
    AUPluginBackend::setTerminating(true);
    backend = makeBackend(makeTestEffectComponent());
    const std::weak_ptr<AudioUnit> ending = backend->editorAudioUnit();
    backend.reset();
    EXPECT_TRUE(ending.expired());
    AUPluginBackend::setTerminating(false);
}
