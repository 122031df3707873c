// What a start makes of the plug-in work a crashed run left behind: one plug-in
// at work is marked broken as a failed check marks it, several are all named and
// none is marked, and the next document open (only that one) refuses them.

#include "app/main/PluginCrashRecovery.h"

#include "catalogue/PluginRegistry.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <tuple>

namespace PluginCrashRecoveryTest {

using Kind = PluginWork::Kind;
using Status = PluginRecord::Status;

class CrashRecovery : public ::testing::Test {
protected:
    QTemporaryDir folder;
    PreferenceStore store;
    PluginRegistry registry { &store };
    CrashedPlugins crashed;

    // A real folder, so that paths resolve as the registry's do.
    std::string bundle(const QString& name) const
    {
        const QString path = folder.filePath(name + ".vst3");
        QDir().mkpath(path);
        return path.toStdString();
    }

    static PluginRecord classRecord(const std::string& path, const std::string& classID, const std::string& name)
    {
        PluginRecord record;
        record.id = "vst3:" + path + "#" + classID;
        record.name = name;
        record.kind = PluginRecord::Kind::effect;
        record.status = Status::ok;
        record.path = path;
        record.classID = classID;
        return record;
    }

    static PluginDescriptor descriptor(const std::string& path, std::optional<std::string> classID)
    {
        PluginDescriptor made;
        made.format = PluginDescriptor::Format::vst3;
        made.kind = PluginDescriptor::Kind::effect;
        made.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(QString::fromStdString(path)), std::move(classID) };
        return made;
    }
};

const std::string echoClass = "0123456789ABCDEF0123456789ABCDEF";
const std::string tapeClass = "FEDCBA9876543210FEDCBA9876543210";


// Two render threads and a loading thread, all in Echo: Echo alone was at work.
// Its record becomes what a failed check makes of it, and the registry is saved;
// the alert names it, what it did and the document; the next open refuses Echo
// (any class given by the document, lower case too) and not its sibling, and
// the open after that refuses nothing.
TEST_F(CrashRecovery, OnePluginAtWorkIsMarkedBrokenAsACheckWouldAndRefusedAtTheNextOpen)
{
    ASSERT_TRUE(folder.isValid());
    const std::string echo = bundle("Echo");
    registry.setRecords({ classRecord(echo, echoClass, "Echo"), classRecord(echo, tapeClass, "Echo Tape") });
    PluginRegistry checked { &store };
    checked.setRecords(registry.records());
    checked.applyCheckResult("vst3:" + echo + "#" + echoClass, "Crashed Tidewhelk while rendering");

    const PluginWork::LeftBehind left { { { { { Kind::rendering, { echo, echoClass, "Echo (as the plug-in says)" } },
                                              { Kind::making, { echo, "", "Echo" } },
                                              { Kind::rendering, { echo, echoClass, "Echo (as the plug-in says)" } } },
        QStringLiteral("/songs/Night.evosys") } } };
    const std::optional<Alert> alert = recoverFromPluginCrash(left, registry, crashed);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, QStringLiteral("Echo crashed Tidewhelk while rendering"));
    EXPECT_TRUE(alert->informativeText.contains(QStringLiteral("\u201cNight\u201d was open (/songs/Night.evosys)")))
        << alert->informativeText.toStdString();
    EXPECT_TRUE(alert->informativeText.contains(QStringLiteral("marked Broken")));
    EXPECT_EQ(registry.records(), checked.records());
    EXPECT_FALSE(registry.hasUnsavedChanges());
    PluginRegistry reloaded { &store };
    EXPECT_EQ(reloaded.records(), checked.records());

    EXPECT_EQ(crashed.refusal(descriptor(echo, std::nullopt)), "Crashed Tidewhelk while rendering");
    EXPECT_EQ(crashed.refusal(descriptor(echo, "0123456789abcdef0123456789abcdef")), "Crashed Tidewhelk while rendering");
    EXPECT_EQ(crashed.refusal(descriptor(echo, tapeClass)), std::nullopt);
    crashed.documentOpenEnded();
    EXPECT_EQ(crashed.refusal(descriptor(echo, echoClass)), std::nullopt);
}

// Echo rendering and Tape's window open: both are named, none is marked, both
// are refused at the next open; an untitled document is told as such.
TEST_F(CrashRecovery, SeveralPluginsAtWorkAreAllNamedAndNoneIsMarked)
{
    ASSERT_TRUE(folder.isValid());
    const std::string echo = bundle("Echo");
    const std::string tape = bundle("Tape");
    registry.setRecords({ classRecord(echo, echoClass, "Echo"), classRecord(tape, tapeClass, "Tape") });
    const std::vector<PluginRecord> before = registry.records();

    const PluginWork::LeftBehind left { { {
        { { Kind::rendering, { echo, echoClass, "Echo" } }, { Kind::editorView, { tape, tapeClass, "Tape" } } },
        std::nullopt,
    } } };
    const std::optional<Alert> alert = recoverFromPluginCrash(left, registry, crashed);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, QStringLiteral("Tidewhelk crashed while several plugins were at work"));
    EXPECT_TRUE(alert->informativeText.startsWith(
        QStringLiteral("At work: Echo (rendering), Tape (its window was open). An untitled document was open.")))
        << alert->informativeText.toStdString();
    EXPECT_EQ(registry.records(), before);
    EXPECT_EQ(crashed.refusal(descriptor(echo, echoClass)), "it was at work when Tidewhelk crashed");
    EXPECT_EQ(crashed.refusal(descriptor(tape, tapeClass)), "it was at work when Tidewhelk crashed");
}

// Nothing left behind: nothing to tell, nothing refused. A plug-in the registry
// does not know is told and refused, but there is nothing to mark.
TEST_F(CrashRecovery, NothingLeftBehindTellsNothingAndAnUnknownPluginIsOnlyRefused)
{
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(recoverFromPluginCrash({}, registry, crashed), std::nullopt);
    EXPECT_TRUE(crashed.entries().empty());

    const std::string echo = bundle("Echo");
    const std::optional<Alert> alert
        = recoverFromPluginCrash({ { { { { Kind::loadingState, { echo, echoClass, "Echo" } } }, std::nullopt } } }, registry, crashed);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, QStringLiteral("Echo crashed Tidewhelk while loading its saved settings"));
    EXPECT_FALSE(alert->informativeText.contains(QStringLiteral("Broken")));
    EXPECT_TRUE(registry.records().empty());
    EXPECT_EQ(crashed.refusal(descriptor(echo, echoClass)), "Crashed Tidewhelk while loading its saved settings");
}

// Two processes crashed since the last start, each with one plug-in alone at
// work: each is that process's culprit, so both are marked and refused with
// their own reasons, and one notice tells both crashes with their documents.
// A pile of crashes is one notice too, the latest told and the rest counted.
TEST_F(CrashRecovery, EachCrashedProcessIsJudgedOnItsOwnAndOneNoticeTellsThemAll)
{
    ASSERT_TRUE(folder.isValid());
    const std::string echo = bundle("Echo");
    const std::string tape = bundle("Tape");
    registry.setRecords({ classRecord(echo, echoClass, "Echo"), classRecord(tape, tapeClass, "Tape") });

    const PluginWork::LeftBehind left { {
        { { { Kind::rendering, { echo, echoClass, "Echo" } } }, QStringLiteral("/songs/Night.evosys") },
        { { { Kind::loadingState, { tape, tapeClass, "Tape" } } }, std::nullopt },
    } };
    const std::optional<Alert> alert = recoverFromPluginCrash(left, registry, crashed);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, QStringLiteral("Tidewhelk crashed 2 times during plugin work"));
    EXPECT_TRUE(alert->informativeText.startsWith(
        QStringLiteral("Latest: Echo crashed Tidewhelk while rendering. The document \u201cNight\u201d was open "
                       "(/songs/Night.evosys).\n\nBefore that: Tape crashed Tidewhelk while loading its saved "
                       "settings. An untitled document was open.\n\nEcho, Tape are now marked Broken")))
        << alert->informativeText.toStdString();
    for (const auto& [path, classID, reason] :
        { std::tuple { echo, echoClass, "Crashed Tidewhelk while rendering" },
            std::tuple { tape, tapeClass, "Crashed Tidewhelk while loading its saved settings" } }) {
        const std::optional<PluginRecord> record = registry.record("vst3:" + path + "#" + classID);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, Status::broken);
        EXPECT_EQ(record->reason, reason);
        EXPECT_EQ(crashed.refusal(descriptor(path, classID)), reason);
    }

    CrashedPlugins later;
    PluginWork::LeftBehind pile;
    pile.crashes.assign(PluginWork::maxCrashesKept, left.crashes.back());
    pile.earlierCrashes = 4980;
    const std::optional<Alert> piled = recoverFromPluginCrash(pile, registry, later);
    ASSERT_TRUE(piled);
    EXPECT_EQ(piled->message, QStringLiteral("Tidewhelk crashed 5000 times during plugin work"));
    EXPECT_EQ(piled->informativeText.count(QStringLiteral("Tape crashed Tidewhelk")), 3);
    EXPECT_TRUE(piled->informativeText.contains(QStringLiteral("4997 earlier crashes are not told here.")))
        << piled->informativeText.toStdString();
}

// A record is read as it was written, by whatever wrote it: the names and the
// document are shown as plug-in texts are (one line, no controls, nothing that
// turns the text around) and cut to a length an alert can show.
TEST_F(CrashRecovery, TextsFromRecordsAreCleanedAndCut)
{
    ASSERT_TRUE(folder.isValid());
    const std::string name = "Two\nLines\x07\u202E Effect " + std::string(30'000, 'w');
    const QString document = QStringLiteral("/songs/Bell\u0007\nRing\u202E") + QString(30'000, QLatin1Char('d'))
        + QStringLiteral(".evosys");
    const std::optional<Alert> alert = recoverFromPluginCrash(
        { { { { { Kind::rendering, { bundle("Echo"), echoClass, name } } }, document } } }, registry, crashed);
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->message.startsWith(QStringLiteral("Two Lines Effect www"))) << alert->message.left(80).toStdString();
    EXPECT_TRUE(alert->informativeText.startsWith(QStringLiteral("The document \u201cBell Ringddd")))
        << alert->informativeText.left(80).toStdString();
    for (const QString& text : { alert->message, alert->informativeText }) {
        EXPECT_LT(text.size(), 1000);
        EXPECT_TRUE(std::none_of(text.begin(), text.end(),
            [](QChar character) { return character.unicode() < 0x20 || character.unicode() == 0x202E; }))
            << text.left(200).toStdString();
    }
}

} // namespace PluginCrashRecoveryTest
