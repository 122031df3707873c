/*
 * Checks the parameter panel at two levels: ParameterPanelModel alone for knob ranges, rounding
 * and loop limits, and the whole PluginParameterPanelContent for what is visible, clicked and
 * dragged. Both act on a PluginModuleInstance, so a test writes through a knob, button or pointer
 * and then reads the slot or its scripted backend. Slots are loaded by a task that must finish
 * before the panel is built on them. A load fills the tracked parameter list, so tests that need a
 * known list empty it first. Tests that drag or depend on layout show the content inside an
 * exposed window.
 */
#include "ParametersTestSupport.h"
#include "chain/ChainTestSupport.h"
#include "support/RecordingAlertPresenter.h"
#include "support/WaitForTask.h"

#include "app/parameters/ParameterPanelModel.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/ControlCard.h"
#include "ui/parameters/ControlGroupRow.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/TrackedParameterGrid.h"
#include "ui/theme/ThemeButton.h"

#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A chain of `length` empty slots.
struct Chain {
    explicit Chain(int length)
    {
        for (int index = 0; index < length; ++index)
            store.addSlot();
    }
    // There is no range check: index counts from 0 and must stay below the length given to the
    // constructor.
    std::shared_ptr<PluginModuleInstance> at(int index) const { return store.plugins()[static_cast<size_t>(index)]; }

    ModuleStore store;
};

// A slot loaded with a hosted plug-in whose backend offers `count` parameters.
struct HostedSlot {
    // The order counts: the backend exists before the maker that hands it out, and the maker is in
    // place before the body loads the slot. The maker's lambda captures this, so a HostedSlot must
    // not be copied or moved.
    explicit HostedSlot(int count, PluginDescriptor::Kind kind = PluginDescriptor::Kind::effect)
        : backend(std::make_shared<ScriptedBackend>(numberedParameters(count)))
        , maker(PluginDescriptor::Format::vst3, makerGiving([this](const PluginDescriptor&) { return backend; }))
        , slot(std::make_shared<PluginModuleInstance>())
    {
        waitForTask(slot->load(vst3Descriptor("Scripted", "ABC", kind), false));
    }

    std::shared_ptr<ScriptedBackend> backend;
    ScopedHostedMaker maker;
    std::shared_ptr<PluginModuleInstance> slot;
};

class ParameterPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerThemeFonts(); }

    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
};

TEST_F(ParameterPanelTest, ContentsFollowTheSlot)
{
    HostedSlot plugin(3);
    // The first plug-in finished loading in its own constructor, before this one installs another
    // maker for the same format, so each slot gets its own backend.
    HostedSlot instrument(3, PluginDescriptor::Kind::instrument);
    auto empty = std::make_shared<PluginModuleInstance>();
    auto module = std::make_shared<PluginModuleInstance>();
    waitForTask(module->load(moduleDescriptor(ModuleType::delay, "Delay"), false));
    auto failed = std::make_shared<PluginModuleInstance>();
    // No maker for this format: the load fails.
    waitForTask(failed->load(audioUnitDescriptor("Gone"), false));
    ASSERT_TRUE(failed->loadError().has_value());
    // A load tracks the default list; these slots show theirs emptied.
    for (const auto& loaded : { plugin.slot, instrument.slot, module })
        loaded->tracking().setTrackedParameters({});

    struct Case {
        const char* name;
        std::shared_ptr<PluginModuleInstance> slot;
        QString title;
        bool loopRow;
        bool buttonRow;
        QString emptyText;
    };
    const Case cases[] {
        { "empty slot", empty, QStringLiteral("Choose Plugin…"), true, false,
            QStringLiteral("This plugin has no parameters.") },
        { "module with an empty list", module, QStringLiteral("Delay"), true, false,
            QStringLiteral("This module has no parameters.") },
        { "plug-in with an editor", plugin.slot, QStringLiteral("Scripted"), true, true,
            QStringLiteral("None yet -- use Configure to learn some.") },
        { "instrument", instrument.slot, QStringLiteral("Scripted"), false, true,
            QStringLiteral("None yet -- use Configure to learn some.") },
        { "load error", failed, QStringLiteral("Choose Plugin…"), true, false,
            QStringLiteral("This plugin has no parameters.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The null chain is valid here: the content has to work for a slot that belongs to no
        // chain.
        PluginParameterPanelContent content(colors, c.slot, nullptr);
        EXPECT_EQ(content.titleLabel()->text(), c.title);
        // The content is never shown, so isVisible() would be false for every child. isVisibleTo()
        // tells whether the child would appear if the content were shown.
        EXPECT_EQ(content.loopControls()->isVisibleTo(&content), c.loopRow);
        // Loop row and note controls exclude each other: in this table only the instrument trades
        // the first for the second.
        EXPECT_EQ(content.model().showsNoteControls(), !c.loopRow);
        EXPECT_EQ(content.buttonRow()->isVisibleTo(&content), c.buttonRow);
        EXPECT_EQ(content.emptyListLabel()->text(), c.emptyText);
        EXPECT_TRUE(content.grid()->liveCards().empty());
        // Compares the shared pointers, so the error label is expected only for the slot whose
        // load failed.
        EXPECT_EQ(content.errorLabel()->isVisibleTo(&content), c.slot == failed);
        if (c.slot == failed) {
            EXPECT_EQ(content.errorLabel()->text().toStdString(), *failed->loadError());
            EXPECT_EQ(content.errorLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
        }
    }
}

TEST_F(ParameterPanelTest, LoopBackKnobKeepsToEarlierSlots)
{
    struct Case {
        const char* name;
        int position; // −1: outside the chain
        double knobValue;
        double upper;
        bool enabled;
        int stored;
        QString text;
    };
    // Positions count from 0, and a slot at position p can loop back to 1 through p, so position 4
    // stops at 4. Stored 0 means no loop and reads "-". Position 0 has no earlier slot: its knob
    // keeps an upper end of 1 but is disabled and stores 0 even when 1 is written.
    const Case cases[] {
        { "first slot writes 0", 0, 1, 1, false, 0, QStringLiteral("-") },
        { "second slot: \"-\" and 1", 1, 1, 1, true, 1, QStringLiteral("1") },
        { "second slot back to none", 1, 0.4, 1, true, 0, QStringLiteral("-") },
        { "fifth slot stops at 4", 4, 9, 4, true, 4, QStringLiteral("4") },
        { "fifth slot rounds half away", 4, 2.5, 4, true, 3, QStringLiteral("3") },
        { "outside the chain", -1, 1, 1, false, 0, QStringLiteral("-") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(6);
        // For position -1 the slot is a fresh one that the chain does not contain, although the
        // model is still given the chain.
        const auto slot = c.position >= 0 ? chain.at(c.position) : std::make_shared<PluginModuleInstance>();
        ParameterPanelModel model(slot, &chain.store);
        // A snapshot: its setter writes through to the slot, but its text does not change with it,
        // so the model is asked again after the write.
        const ParameterPanelModel::LoopKnob before = model.loopBackKnob();
        EXPECT_EQ(before.bindings.lower, 0);
        EXPECT_EQ(before.bindings.upper, c.upper);
        EXPECT_EQ(before.isEnabled, c.enabled);
        // The setter takes raw knob values and does the rounding and limiting itself: 0.4 becomes
        // 0, 9 is held to 4, and 2.5 becomes 3, where rounding half to even would give 2.
        before.bindings.value.set(c.knobValue);
        EXPECT_EQ(slot->loopBackTo(), c.stored);
        EXPECT_EQ(model.loopBackKnob().text, c.text);
        EXPECT_EQ(model.loopIterationsKnob().isEnabled, c.stored != 0);
    }
}

TEST_F(ParameterPanelTest, FiftyLoopsRefuseANewLoopButMoveAnOldOne)
{
    // With a maximum of 50 loops, indexes 1 to 50 get a loop and 51 and 52 have none. Index 52 can
    // thus ask for a loop too many, while index 50 changes one that already counts.
    Chain chain(53);
    for (int index = 1; index <= ParameterPanelModel::maximumLoops; ++index)
        chain.at(index)->setLoopBackTo(1);
    // Has to exist before the refusal, so that it receives the alert.
    RecordingAlertPresenter alerts;
    PluginParameterPanelContent fresh(colors, chain.at(52), &chain.store);
    fresh.model().setLoopBack(2);
    EXPECT_EQ(chain.at(52)->loopBackTo(), 0);
    EXPECT_TRUE(fresh.model().showsMaxLoopsAlert());
    QCoreApplication::processEvents(); // the alert runs from the event loop
    ASSERT_EQ(alerts.alerts.size(), 1U);
    EXPECT_EQ(alerts.alerts[0].message, "Max loops reached");
    EXPECT_EQ(alerts.alerts[0].informativeText, "The effect chain can have at most 50 loops.");
    // The refusal raises this flag, and it is down again once the alert has been presented.
    EXPECT_FALSE(fresh.model().showsMaxLoopsAlert());

    ParameterPanelModel existing(chain.at(50), &chain.store);
    // Moving a loop leaves the count at 50, so it is allowed at the limit, and so is removing one.
    // Neither raises the alert.
    existing.setLoopBack(7);
    EXPECT_EQ(chain.at(50)->loopBackTo(), 7);
    existing.setLoopBack(0);
    EXPECT_EQ(chain.at(50)->loopBackTo(), 0);
    EXPECT_FALSE(existing.showsMaxLoopsAlert());
}

TEST_F(ParameterPanelTest, IterationKnobsFollowThePreference)
{
    Chain chain(2);
    const auto slot = chain.at(1);
    {
        // This model is gone before the preference changes below. A living one would cut the
        // slot's counts down to the new maximum, as the last part of the test shows.
        ParameterPanelModel model(slot, &chain.store);
        EXPECT_EQ(model.maxIterations(), 10); // absent
        EXPECT_EQ(model.feedbackKnob().bindings.upper, 10);
        // Deviation lives from two passes on; its text is a whole percentage.
        struct Case {
            double feedback;
            double deviation;
            bool deviationEnabled;
            QString text;
        };
        // The stored feedback may be fractional, and its rounded value decides: 1.49 counts as one
        // pass and leaves the deviation disabled, 1.5 counts as two and enables it. The text
        // follows the deviation even while the knob is disabled.
        for (const Case& c : { Case { 1, 0.25, false, "25%" }, Case { 1.49, 0, false, "0%" },
                 Case { 1.5, 0.1, true, "10%" }, Case { 2, 1, true, "100%" } }) {
            slot->setFeedbackIterations(c.feedback);
            slot->setIterationDeviation(c.deviation);
            EXPECT_EQ(model.deviationKnob().isEnabled, c.deviationEnabled) << c.feedback;
            EXPECT_EQ(model.deviationKnob().text, c.text) << c.deviation;
        }
    }

    preferences.store().setValue("maxFeedbackIterations", 1);
    slot->setLoopBackTo(1);
    slot->setFeedbackIterations(2);
    slot->setLoopIterations(2);
    {
        ParameterPanelModel model(slot, &chain.store);
        // The maximum is 1 here, yet both knobs keep an upper end of 2.
        EXPECT_EQ(model.feedbackKnob().bindings.upper, 2);
        EXPECT_EQ(model.loopIterationsKnob().bindings.upper, 2);
        // Both counts are stored as 2 with a maximum of 1. The feedback text shows the stored 2,
        // while the loop text is held to the maximum. Building a model does not lower the stored
        // feedback; only a change of the preference during its life does.
        EXPECT_EQ(model.feedbackKnob().text, "2");
        EXPECT_EQ(model.loopIterationsKnob().text, "1");
    }

    preferences.store().setValue("maxFeedbackIterations", 10);
    slot->setFeedbackIterations(7);
    slot->setLoopIterations(5);
    const auto other = chain.at(0);
    other->setFeedbackIterations(8);
    ParameterPanelModel model(slot, &chain.store);
    // The model is alive during this change, so it cuts its slot's 7 and 5 down to 3 at once.
    preferences.store().setValue("maxFeedbackIterations", 3);
    EXPECT_EQ(model.maxIterations(), 3);
    EXPECT_EQ(slot->feedbackIterations(), 3);
    EXPECT_EQ(slot->loopIterations(), 3);
    EXPECT_EQ(other->feedbackIterations(), 8); // only the slot shown
    // Stored as it is: 0 is not the settings window's 1.
    preferences.store().setValue("maxFeedbackIterations", 0);
    EXPECT_EQ(model.maxIterations(), 0);
    // The maximum is reported as 0, but the slot's own count does not fall below one pass.
    EXPECT_EQ(slot->feedbackIterations(), 1);
}

TEST_F(ParameterPanelTest, CurveHandlesHighlightTheirParameters)
{
    struct Case {
        ModuleType type;
        std::optional<int> dot;
        std::set<QString> names;
    };
    // No selected dot highlights nothing, and neither does a dot on the Delay. For the EQ the
    // dot's number is also the prefix of the names: dot 3 gives "3 Freq", "3 Gain" and so on. The
    // names form a set, so their order does not matter.
    const Case cases[] {
        { ModuleType::filter, std::nullopt, {} },
        { ModuleType::filter, 1, { "Cutoff", "Resonance" } },
        { ModuleType::eq, 3, { "3 Freq", "3 Gain", "3 Q", "3 Type" } },
        { ModuleType::delay, 1, {} },
    };
    for (const Case& c : cases) {
        auto slot = std::make_shared<PluginModuleInstance>();
        waitForTask(slot->load(moduleDescriptor(c.type), false));
        ParameterPanelModel model(slot, nullptr);
        model.setSelectedCurveDot(c.dot);
        EXPECT_EQ(model.highlightedParameterNames(), c.names) << rawValue(c.type);
    }
}

TEST_F(ParameterPanelTest, ConfigureButtonsAskAddAndEnd)
{
    HostedSlot plugin(5);
    plugin.slot->tracking().setTrackedParameters({});
    // Configure is switched on before the content exists, so the content has to pick up the
    // running state when it is built.
    plugin.slot->configureMode().setActive(true);
    auto content = std::make_unique<PluginParameterPanelContent>(colors, plugin.slot, nullptr);
    EXPECT_EQ(content->configureButton()->text(), "Stop Configuring");
    EXPECT_TRUE(content->configureHint()->isVisibleTo(content.get()));
    EXPECT_FALSE(content->removeAllButton()->isEnabled());

    {
        // Answers with button 0, "Add All", and with the check box off. The box starts out
        // checked, so the parameters being added without isIncluded comes from this answer and not
        // from the default.
        RecordingAlertPresenter alerts({ 0 }, { false });
        content->addAllButton()->click();
        ASSERT_EQ(alerts.alerts.size(), 1U);
        EXPECT_EQ(alerts.alerts[0].message, "Add 5 parameters?");
        EXPECT_EQ(alerts.alerts[0].buttons, QStringList({ "Add All", "Cancel" }));
        ASSERT_TRUE(alerts.alerts[0].checkBox.has_value());
        EXPECT_TRUE(alerts.alerts[0].checkBox->isChecked);
    }
    ASSERT_EQ(plugin.slot->trackedParameters().size(), 5U);
    for (const TrackedParameter& tracked : plugin.slot->trackedParameters())
        EXPECT_FALSE(tracked.isIncluded);
    EXPECT_FALSE(content->emptyListLabel()->isVisibleTo(content.get()));
    {
        RecordingAlertPresenter alerts;
        content->addAllButton()->click(); // nothing left to add
        EXPECT_TRUE(alerts.alerts.empty());
    }

    // Created after the parameters were added, so it counts the removal alone: five parameters go,
    // but the LFO connections are announced once.
    NotificationCounter notifications;
    content->removeAllButton()->click();
    EXPECT_TRUE(plugin.slot->trackedParameters().empty());
    EXPECT_EQ(notifications.lfoConnections, 1);

    // Configure toggles: off, then on again for a plug-in that reports its edits.
    content->configureButton()->click();
    EXPECT_FALSE(plugin.slot->configureMode().isActive());
    // Set while configure is off, because switching it on is what installs the edit handler in a
    // backend that reports edits.
    plugin.backend->reportsEdits = true;
    content->configureButton()->click();
    EXPECT_TRUE(plugin.slot->configureMode().isActive());
    EXPECT_TRUE(plugin.backend->editHandler);

    // The content going away (another slot, the slot removed) ends configure.
    const int removals = plugin.backend->editHandlerRemovals;
    content.reset();
    EXPECT_FALSE(plugin.slot->configureMode().isActive());
    EXPECT_EQ(plugin.backend->editHandlerRemovals, removals + 1);
}

TEST_F(ParameterPanelTest, NarrowPanelWrapsButtonsAndStacksGroups)
{
    HostedSlot plugin(0);
    plugin.slot->configureMode().setActive(true);
    QWidget window;
    window.resize(800, 800);
    // The window owns the content as its child, so it is not deleted here. The window has no
    // layout, so only the resize calls set the content's width.
    auto* content = new PluginParameterPanelContent(colors, plugin.slot, nullptr, &window);
    content->resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(content->loopGroupsInRow());
    EXPECT_TRUE(content->buttonsInOneLine());
    content->resize(300, 700);
    EXPECT_FALSE(content->loopGroupsInRow());
    EXPECT_FALSE(content->buttonsInOneLine());
}

TEST_F(ParameterPanelTest, CardsWriteTheBackendAndLightTheFrame)
{
    HostedSlot plugin(4);
    plugin.slot->tracking().setTrackedParameters({});
    // Tracks all four parameters but leaves them not included, so that the click on the card
    // further down has something to switch on.
    plugin.slot->tracking().trackAllParameters(false);
    QWidget window;
    window.resize(500, 600);
    auto* content = new PluginParameterPanelContent(colors, plugin.slot, nullptr, &window);
    content->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::vector<KnobCard*> cards = content->grid()->liveCards();
    ASSERT_EQ(cards.size(), 4U);
    // Card 1, title "P1", values[1] and trackedParameters()[1] all stand for the same parameter,
    // as the list was filled in the backend's order.
    KnobCard& card = *cards[1];
    EXPECT_EQ(card.fields().title, "P1");

    const int revision = plugin.slot->parameterRevision();
    KnobView& knob = *card.knob();
    const QPointF centre = QRectF(knob.rect()).center();
    Pointer pointer(knob);
    pointer.press(centre);
    // Widget y grows downwards, so subtracting 30 drags upwards, which raises the value.
    pointer.move(centre - QPointF(0, 30));
    pointer.release(centre - QPointF(0, 30));
    EXPECT_GT(plugin.backend->values[1], 0.1);
    EXPECT_GT(plugin.slot->parameterRevision(), revision);
    EXPECT_FALSE(plugin.slot->trackedParameters()[1].isIncluded); // a drag never lights

    // A point near the card's corner, clear of the knob: a click there includes the parameter,
    // where the drag on the knob did not.
    Pointer(card).click(QPointF(4, 4));
    QCoreApplication::processEvents();
    EXPECT_TRUE(plugin.slot->trackedParameters()[1].isIncluded);
}

// A knob reset by Ctrl-click shows its default's own text: the Filter's Cutoff
// comes back as "1.0 kHz" (hertz switch to kilohertz at 1000 and above), not
// as "1000.0 Hz" from a value a hair below 1000 after the round trip through
// the knob's scale.
TEST_F(ParameterPanelTest, AKnobResetByCtrlClickShowsItsDefaultsText)
{
    auto filter = std::make_shared<PluginModuleInstance>();
    waitForTask(filter->load(moduleDescriptor(ModuleType::filter, "Filter"), false));
    QWidget window;
    window.resize(500, 600);
    auto* content = new PluginParameterPanelContent(colors, filter, nullptr, &window);
    content->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    KnobCard* cutoff = nullptr;
    for (KnobCard* card : content->grid()->liveCards()) {
        if (card->fields().title == QStringLiteral("Cutoff"))
            cutoff = card;
    }
    ASSERT_NE(cutoff, nullptr);
    KnobView& knob = *cutoff->knob();
    // The text the knob paints.
    const auto shown = [cutoff] { return cutoff->fields().valueText(); };
    EXPECT_EQ(shown(), QStringLiteral("1.0 kHz"));

    // The events go to the card here, not to the knob, so the knob's centre is mapped into the
    // card's coordinates.
    const QPointF centre = knob.mapTo(cutoff, QRectF(knob.rect()).center());
    Pointer pointer(*cutoff);
    pointer.press(centre);
    pointer.move(centre - QPointF(0, 30));
    pointer.release(centre - QPointF(0, 30));
    // Makes sure that the drag changed the text; otherwise the check after the reset would pass
    // even if the reset did nothing.
    ASSERT_NE(shown(), QStringLiteral("1.0 kHz"));

    pointer.click(centre, Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringLiteral("1.0 kHz"));
    for (const TrackedParameter& parameter : filter->trackedParameters()) {
        if (parameter.name == "Cutoff") {
            // Compared exactly, without a tolerance: the reset has to store the default itself,
            // not a value that went through the knob's scale and back.
            EXPECT_EQ(filter->backend()->normalizedValue(parameter.id),
                filter->backend()->defaultNormalizedValue(parameter.id));
        }
    }
}

TEST_F(ParameterPanelTest, TickReadsOnlyTheCardsInView)
{
    // Far more parameters than fit in the window, so reading all of them on a tick would stand out
    // clearly from reading the visible ones.
    HostedSlot plugin(2000);
    plugin.slot->tracking().setTrackedParameters({});
    plugin.slot->tracking().trackAllParameters(true);
    QWidget window;
    window.resize(420, 600);
    auto* content = new PluginParameterPanelContent(colors, plugin.slot, nullptr, &window);
    content->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TrackedParameterGrid& grid = *content->grid();
    const auto live = grid.liveCards().size();
    EXPECT_GT(live, 0U);
    EXPECT_LT(live, 100U);

    // Showing the window has already read values, so the counter is cleared to cover just one tick
    // and the paint forced by grab().
    plugin.backend->valueReads = 0;
    grid.tick();
    (void)grid.grab();
    EXPECT_GT(plugin.backend->valueReads, 0);
    // The bound grows with the live cards and not with the list: 99 cards, the most allowed above,
    // would permit 396 reads against 2000 parameters.
    EXPECT_LE(plugin.backend->valueReads, static_cast<int>(live) * 4);

    // Scrolled to the end: the last cards exist, the first ones went.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    // The list is fetched again because scrolling replaces cards, so pointers taken before it may
    // no longer be valid.
    const std::vector<KnobCard*> scrolled = grid.liveCards();
    EXPECT_LT(scrolled.size(), 100U);
    // Titles count from 0, so the last of 2000 parameters is "P1999".
    EXPECT_EQ(scrolled.back()->fields().title, "P1999");
}

} // namespace
