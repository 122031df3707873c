/*
 * Checks a registry that maps a command to a handler, a rule for whether it can run, a check mark
 * and a key handler. Rules and marks are plain callbacks over local variables, so a test changes a
 * variable and sees that direct questions get the new answer at once, while the change signals
 * come with a registration or a refresh. Signal spies collect these announcements and are cleared
 * between steps, as they otherwise keep adding up.
 */
#include "app/commands/CommandRegistry.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

namespace {

// Takes the command from the first argument of each recorded signal, in the order they were sent,
// so a test can compare order and repeats too.
std::vector<CommandID> announced(const QSignalSpy& spy)
{
    std::vector<CommandID> ids;
    for (const QList<QVariant>& arguments : spy)
        ids.push_back(arguments.at(0).value<CommandID>());
    return ids;
}

TEST(CommandRegistry, AnswersFromTheRuleOfTheMomentAndRunsWhatIsRegistered)
{
    CommandRegistry registry;
    EXPECT_FALSE(registry.has(CommandID::exportAll));
    EXPECT_FALSE(registry.canRun(CommandID::exportAll)) << "nobody registered it";
    registry.run(CommandID::exportAll); // nothing to run

    bool allowed = false;
    int runs = 0;
    // The handler comes first, then the rule. Both capture by reference, so the variables must
    // outlive the registry's use of them.
    registry.add(CommandID::exportAll, [&runs] { ++runs; }, [&allowed] { return allowed; });
    EXPECT_TRUE(registry.has(CommandID::exportAll));
    EXPECT_FALSE(registry.canRun(CommandID::exportAll));
    allowed = true;
    EXPECT_TRUE(registry.canRun(CommandID::exportAll)) << "read now, not at the last refresh";
    // The caller asks first; the handler keeps its own guards.
    allowed = false;
    // The rule answers false here and the handler runs all the same: run does not ask the rule.
    registry.run(CommandID::exportAll);
    EXPECT_EQ(runs, 1);

    registry.add(CommandID::importMIDI, {});
    EXPECT_TRUE(registry.canRun(CommandID::importMIDI)) << "no rule: always";
    registry.run(CommandID::importMIDI); // no handler: nothing

    // A handler may replace its own registration while it runs.
    registry.add(CommandID::exportMIDI, [&registry, &runs] {
        // This replaces the handler that is running, and the next line still uses its captures. So
        // run has to keep the handler alive until it returns.
        registry.add(CommandID::exportMIDI, {});
        ++runs;
    });
    registry.run(CommandID::exportMIDI);
    EXPECT_EQ(runs, 2);
}

TEST(CommandRegistry, AnnouncesOnlyAnswersThatChanged)
{
    CommandRegistry registry;
    QSignalSpy changes(&registry, &CommandRegistry::canRunChanged);
    bool selected = false;
    bool exporting = false;
    registry.add(CommandID::exportSelected, {}, [&] { return selected && !exporting; });
    registry.add(CommandID::exportAll, {}, [&] { return !exporting; });
    // The rule of exportSelected answers false at first, as an unregistered command does, so only
    // exportAll brings a new answer.
    EXPECT_EQ(announced(changes), std::vector { CommandID::exportAll }) << "a new answer on registration";

    changes.clear();
    registry.refresh();
    EXPECT_TRUE(changes.isEmpty()) << "nothing changed";

    selected = true;
    registry.refresh();
    EXPECT_EQ(announced(changes), std::vector { CommandID::exportSelected });

    changes.clear();
    exporting = true;
    registry.refresh();
    // The one variable turns both rules false, and a single refresh announces each of them once.
    EXPECT_EQ(announced(changes), (std::vector { CommandID::exportSelected, CommandID::exportAll }));

    // Registering again with the same answer announces nothing.
    changes.clear();
    // The last announced answer was already false, so the new rule changes nothing to announce.
    registry.add(CommandID::exportAll, {}, [] { return false; });
    EXPECT_TRUE(changes.isEmpty());
}

TEST(CommandRegistry, ACheckMarkIsReadLikeARuleAndAnnouncedWhenItOrTheMarkItselfChanges)
{
    CommandRegistry registry;
    QSignalSpy marks(&registry, &CommandRegistry::checkedChanged);
    QSignalSpy answers(&registry, &CommandRegistry::canRunChanged);
    EXPECT_FALSE(registry.isCheckable(CommandID::lfoPanel));
    EXPECT_FALSE(registry.isChecked(CommandID::lfoPanel)) << "nobody registered it";

    bool visible = true;
    // The empty third argument means no rule, so the command can run; the fourth is the check
    // mark. The handler flips the variable that the mark reads.
    registry.add(CommandID::lfoPanel, [&visible] { visible = !visible; }, {}, [&visible] { return visible; });
    EXPECT_TRUE(registry.isCheckable(CommandID::lfoPanel));
    EXPECT_TRUE(registry.isChecked(CommandID::lfoPanel));
    EXPECT_EQ(announced(marks), std::vector { CommandID::lfoPanel }) << "the mark came with the registration";
    EXPECT_EQ(announced(answers), std::vector { CommandID::lfoPanel });

    marks.clear();
    answers.clear();
    registry.run(CommandID::lfoPanel);
    EXPECT_FALSE(registry.isChecked(CommandID::lfoPanel)) << "read now";
    registry.refresh();
    // The first refresh announces the mark that run changed; the second finds the same state and
    // must stay silent.
    registry.refresh();
    EXPECT_EQ(announced(marks), std::vector { CommandID::lfoPanel }) << "once per change";
    EXPECT_TRUE(answers.isEmpty()) << "the rule's answer did not change";

    // Registered again without a mark: the item loses it, which is announced
    // even though the (unchecked) state reads the same.
    marks.clear();
    registry.add(CommandID::lfoPanel, {});
    EXPECT_FALSE(registry.isCheckable(CommandID::lfoPanel));
    EXPECT_EQ(announced(marks), std::vector { CommandID::lfoPanel });
}

TEST(CommandRegistry, AKeyGoesToTheKeyHandlerWhichKeepsItsOwnAnswerBesideTheCommandsHandler)
{
    CommandRegistry registry;
    EXPECT_FALSE(registry.press({ .action = CommandID::arrow, .arrow = ArrowKey::left })) << "nobody registered it";

    std::vector<KeyboardCommand> presses;
    bool takes = true;
    // The return value tells whether the key was taken, and press hands it back to its caller.
    registry.addKey(CommandID::arrow, [&](const KeyboardCommand& press) {
        presses.push_back(press);
        return takes;
    });
    EXPECT_TRUE(registry.canRun(CommandID::arrow)) << "a key command may always be tried";
    const KeyboardCommand left { .action = CommandID::arrow, .arrow = ArrowKey::left };
    EXPECT_TRUE(registry.press(left));
    takes = false;
    EXPECT_FALSE(registry.press(left)) << "a key the handler leaves goes on";
    // The refused press is recorded too: the handler is asked before anyone knows whether it takes
    // the key.
    EXPECT_EQ(presses, (std::vector { left, left })) << "with the key's argument";
    registry.run(CommandID::arrow); // no handler: nothing

    // E's command is also the Evolve button's: registering either keeps the other.
    int buttonRuns = 0;
    int keyPresses = 0;
    registry.add(CommandID::evolve, [&buttonRuns] { ++buttonRuns; }, [] { return false; });
    // Counts the press and takes the key, as the count is above 0 from the first press on.
    registry.addKey(CommandID::evolve, [&keyPresses](const KeyboardCommand&) { return ++keyPresses > 0; });
    registry.add(CommandID::evolve, [&buttonRuns] { buttonRuns += 10; }, [] { return false; });
    EXPECT_TRUE(registry.press({ .action = CommandID::evolve })) << "whatever the rule answers";
    registry.run(CommandID::evolve);
    EXPECT_EQ(keyPresses, 1);
    // 10 rather than 1 or 11: the second add replaced the button's first handler and left the key
    // handler between them in place.
    EXPECT_EQ(buttonRuns, 10);
    EXPECT_FALSE(registry.canRun(CommandID::evolve)) << "the button's rule stays";
}

} // namespace
