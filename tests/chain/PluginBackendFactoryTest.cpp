/*
 * Checks how a plug-in descriptor becomes a backend. Built-in modules are made directly, and their
 * saved state is read on another thread. Hosted formats go through a maker registered for the
 * format, and a descriptor reaches it only if the check that came with the maker accepts it.
 * Registrations outlast the call that makes them, so a VST3 maker has to be cleared again or tests
 * that expect none would fail. Failures are compared as exception messages, or as the loadError of
 * a slot.
 */
#include "chain/ModuleBackend.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

// The message of the failure of making a backend for the descriptor, or none.
std::optional<std::string> failureOf(const PluginDescriptor& descriptor)
{
    try {
        // The backend made here is dropped at once, as only a failure matters. An exception not
        // derived from std::exception leaves this helper.
        waitForTask(makePluginBackend(descriptor));
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

TEST(PluginBackendFactory, BuiltInModulesAreMadeHere)
{
    for (const ModuleType type : allModuleTypes()) {
        const auto backend = waitForTask(makePluginBackend(moduleDescriptor(type)));
        const auto* module = dynamic_cast<ModuleBackend*>(backend.get());
        ASSERT_TRUE(module);
        EXPECT_EQ(module->type(), type);
    }
}

// A built-in module's saved state is decoded and read off the main thread, as
// a hosted plug-in's is where its instance is made: a document may hold
// hundreds of megabytes of it. What it sets and whether it was taken are as
// loadState has them.
TEST(PluginBackendFactory, ABuiltInModulesSavedStateIsReadOffTheMainThread)
{
    const auto reference = ModuleBackend::make(ModuleType::delay);
    // Saved before parameter 0 moves to 0.9; taken later, it would equal the changed state and the
    // cases could not tell them apart.
    const QByteArray defaults = *reference->saveState();
    reference->setNormalizedValue(0, 0.9);
    const QByteArray changed = *reference->saveState();
    const struct {
        const char* what;
        std::optional<QByteArray> state;
        // True when the state was taken, false when it was refused, empty when there was nothing
        // to load.
        std::optional<bool> accepted;
        QByteArray stateAfter;
    } cases[] = {
        { "a state", changed, true, changed },
        { "a state of another shape", QByteArray("[1]"), false, defaults },
        { "nothing to load", std::nullopt, std::nullopt, defaults },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QThread* readOn = nullptr;
        // The reader captures readOn by reference, which holds because the task is waited for
        // before the variable goes out of scope.
        const MadePluginBackend made = waitForTask(makePluginBackend(moduleDescriptor(ModuleType::delay),
            [&readOn, state = c.state] {
                readOn = QThread::currentThread();
                return state;
            }));
        // The reader is called even in the case where it returns nothing; a null pointer would
        // mean it never ran.
        ASSERT_TRUE(readOn);
        EXPECT_NE(readOn, QThread::currentThread());
        EXPECT_EQ(made.stateAccepted, c.accepted);
        EXPECT_EQ(made.backend->saveState(), c.stateAfter);
    }
}

TEST(PluginBackendFactory, HostedFormatsFailClearlyUntilTheirMakersAreRegistered)
{
    EXPECT_EQ(failureOf(vst3Descriptor("Comp")), "VST3 plug-ins can't be loaded: VST3 hosting is not available.");
    EXPECT_EQ(failureOf(audioUnitDescriptor("Verb")),
        "Audio Units can't be loaded: Audio Unit hosting is not available.");

    // Registering for built-in modules changes nothing.
    registerPluginBackendMaker(PluginDescriptor::Format::module,
        makerGiving([](const PluginDescriptor&) { return std::make_shared<ScriptedBackend>(); }));
    // The maker just registered gives a ScriptedBackend, which would fail this cast.
    EXPECT_TRUE(dynamic_cast<ModuleBackend*>(waitForTask(makePluginBackend(moduleDescriptor(ModuleType::eq))).get()));

    // A maker without a check loads nothing: no descriptor is vouched for.
    int made = 0;
    registerPluginBackendMaker(PluginDescriptor::Format::vst3, makerGiving([&made](const PluginDescriptor&) {
        ++made;
        return std::make_shared<ScriptedBackend>();
    }));
    // With a maker present the message is no longer about missing hosting but about the plug-in
    // list.
    EXPECT_EQ(failureOf(vst3Descriptor("Comp")),
        "\"Comp\" was not loaded: it is not a plug-in from the checked plug-in list.");
    EXPECT_EQ(made, 0);
    // The maker refers to the local counter, so it must not stay registered after the test ends.
    registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});
}

TEST(PluginBackendFactory, OnlyVouchedForDescriptorsReachTheMaker)
{
    // Declared before the maker that writes to it, so it is destroyed after it.
    std::vector<std::string> madeFrom;
    const QUrl catalogued = QUrl::fromLocalFile("/usr/lib/vst3/Comp.vst3");
    ScopedHostedMaker maker(
        PluginDescriptor::Format::vst3,
        makerGiving([&madeFrom](const PluginDescriptor& descriptor) {
            madeFrom.push_back(std::get<PluginDescriptor::VST3Source>(descriptor.source).bundleURL.toLocalFile().toStdString());
            return std::make_shared<ScriptedBackend>();
        }),
        [catalogued](const PluginDescriptor& descriptor) {
            // A descriptor with another kind of source gives null here and is refused instead of
            // throwing.
            const auto* source = std::get_if<PluginDescriptor::VST3Source>(&descriptor.source);
            return source && source->bundleURL == catalogued && descriptor.id == "vst3:Comp";
        });

    EXPECT_TRUE(waitForTask(makePluginBackend(vst3Descriptor("Comp", "ABC", PluginDescriptor::Kind::effect,
        catalogued.toLocalFile()))));
    // The same plug-in with a bundle path from somewhere else, such as a document.
    const auto elsewhere
        = vst3Descriptor("Comp", "ABC", PluginDescriptor::Kind::effect, "/home/someone/Downloads/Comp.vst3");
    EXPECT_TRUE(failureOf(elsewhere).has_value());
    // One entry only: the second descriptor has the same id and differs in its path, and was
    // refused before the maker ran.
    EXPECT_EQ(madeFrom, std::vector<std::string> { "/usr/lib/vst3/Comp.vst3" });

    PluginModuleInstance slot;
    // A slot does not let the failure escape from load; it keeps the message as its loadError.
    waitForTask(slot.load(elsewhere, false));
    EXPECT_FALSE(slot.backend());
    EXPECT_EQ(slot.loadError(), failureOf(elsewhere));
}

// A type of its own, so that EXPECT_THROW can tell the maker's exception from a plain
// runtime_error thrown in its place.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QCoro::Task<std::shared_ptr<PluginBackend>> failingHost(PluginDescriptor descriptor)
{
    // Awaiting a finished task makes this function a coroutine, so the exception is kept in the
    // task and thrown to whoever awaits it, not out of the call itself.
    co_await QCoro::Task<>([]() -> QCoro::Task<> { co_return; }());
    throw HostError("Could not load " + descriptor.name + ": no ModuleEntry");
}

TEST(PluginBackendFactory, AMakersFailureIsPassedOnUnchanged)
{
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3, [](PluginDescriptor descriptor) {
        return failingHost(std::move(descriptor));
    });
    EXPECT_THROW(waitForTask(makePluginBackend(vst3Descriptor("Broken"))), HostError);
    PluginModuleInstance slot;
    waitForTask(slot.load(vst3Descriptor("Broken"), false));
    EXPECT_EQ(slot.loadError(), "Could not load Broken: no ModuleEntry");
    EXPECT_FALSE(slot.backend());
    EXPECT_FALSE(slot.isEnabled());

    // A maker that gives nothing fails too.
    registerPluginBackendMaker(PluginDescriptor::Format::vst3,
        makerGiving([](const PluginDescriptor&) { return std::shared_ptr<PluginBackend>(); }));
    // A null backend is turned into an error, so it does not pass for a successful load.
    EXPECT_EQ(failureOf(vst3Descriptor("Empty")), "The plug-in could not be loaded.");
}

} // namespace
