#include "app/commands/CommandRegistry.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

namespace {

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
    registry.add(CommandID::exportAll, [&runs] { ++runs; }, [&allowed] { return allowed; });
    EXPECT_TRUE(registry.has(CommandID::exportAll));
    EXPECT_FALSE(registry.canRun(CommandID::exportAll));
    allowed = true;
    EXPECT_TRUE(registry.canRun(CommandID::exportAll)) << "read now, not at the last refresh";
    // The caller asks first; the handler keeps its own guards.
    allowed = false;
    registry.run(CommandID::exportAll);
    EXPECT_EQ(runs, 1);

    registry.add(CommandID::importMIDI, {});
    EXPECT_TRUE(registry.canRun(CommandID::importMIDI)) << "no rule: always";
    registry.run(CommandID::importMIDI); // no handler: nothing

    // A handler may replace its own registration while it runs.
    registry.add(CommandID::exportMIDI, [&registry, &runs] {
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
    EXPECT_EQ(announced(changes), (std::vector { CommandID::exportSelected, CommandID::exportAll }));

    // Registering again with the same answer announces nothing.
    changes.clear();
    registry.add(CommandID::exportAll, {}, [] { return false; });
    EXPECT_TRUE(changes.isEmpty());
}

} // namespace
