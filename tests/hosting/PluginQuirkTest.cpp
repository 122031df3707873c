// The quirk table's lookup, its environment switch, its JSON listing and the
// --list-quirks mode of the application.

#include "HostingTestSupport.h"

#include "hosting/PluginQuirk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using Flag = PluginQuirk::Flag;
using Match = PluginQuirk::Match;

// Only the match varies between entries. The other fields are fixed because the JSON test compares
// them literally, and the slash in the reference host makes that test cover escaping.
PluginQuirk quirk(Match match)
{
    return { std::move(match), Flag::freshRenderInstance, "Renders wrongly when reused", "A/B host", "SomeTest", "2024-05-01" };
}

// A bundle folder whose Info.plist names `identifier`.
std::string bundleWithIdentifier(const QTemporaryDir& folder, const QString& identifier)
{
    // The bundle lies inside the caller's temporary folder, so the returned path is good only
    // while that folder object lives.
    const QString bundle = folder.filePath(QStringLiteral("Plug.vst3"));
    QDir().mkpath(bundle + QStringLiteral("/Contents"));
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
    // The same key appears first in a nested dictionary with another value. A reader that took the
    // first match at any depth would return not.this instead of the top-level identifier.
    plist.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>Nested</key><dict><key>CFBundleIdentifier</key><string>not.this</string></dict>"
                               "<key>CFBundleIdentifier</key><string>%1</string>"
                               "</dict></plist>")
                    .arg(identifier)
                    .toUtf8());
    // The file is closed by its destructor on return, so the text is on disk before the caller
    // reads the bundle.
    return bundle.toStdString();
}

// Sets or removes one environment variable for a scope. The end of the scope removes the variable
// and does not bring back an earlier value. The name is kept as a pointer, so it must outlive the
// object, as a string literal does.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : name_(name)
    {
        // Null stands for an absent variable, which is a different case from an empty value.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() { unsetenv(name_); }

private:
    const char* name_;
};

} // namespace

// The table is passed in, so the built-in entries play no part. The lookup still obeys
// TIDEWHELK_IGNORE_QUIRKS, so the matching cases need that variable not to be 1.
TEST(PluginQuirk, EntriesMatchByBundleIdentifierPrefixOrClass)
{
    QTemporaryDir folder;
    const std::string bundle = bundleWithIdentifier(folder, QStringLiteral("org.example.Reverb"));
    // The prefix cases mean nothing if the identifier cannot be read, so the test stops here in
    // that case.
    ASSERT_EQ(PluginQuirk::bundleIdentifier(bundle), "org.example.Reverb");
    const std::string lowerClass = "0123456789abcdef0123456789abcdef";
    // Identifier prefixes are compared with regard to case and an empty one matches nothing, while
    // class identifiers match in either case. An empty classID means that no class was given, and
    // a class entry then does not match.
    const struct {
        const char* name;
        Match match;
        std::string bundle;
        std::string classID;
        bool matches;
    } cases[] = {
        { "prefix", { Match::BundleIDPrefix { "org.example" } }, bundle, "", true },
        { "whole identifier", { Match::BundleIDPrefix { "org.example.Reverb" } }, bundle, "", true },
        { "prefix in another case", { Match::BundleIDPrefix { "ORG.example" } }, bundle, "", false },
        { "empty prefix", { Match::BundleIDPrefix { "" } }, bundle, "", false },
        { "bundle without identifier", { Match::BundleIDPrefix { "org" } }, zamBundle("ZamVerb"), "", false },
        { "class in upper case", { Match::VST3Class { "0123456789ABCDEF0123456789ABCDEF" } }, zamBundle("ZamVerb"),
            lowerClass, true },
        { "class not given", { Match::VST3Class { lowerClass } }, bundle, "", false },
        { "another class", { Match::VST3Class { lowerClass } }, bundle, std::string(32, '1'), false },
        { "Audio Unit", { Match::AudioUnit { "aufx", "revb", "Exmp" } }, bundle, lowerClass, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<Flag> flags = PluginQuirk::flags({ quirk(c.match) }, c.bundle, c.classID);
        EXPECT_EQ(flags.contains(Flag::freshRenderInstance), c.matches);
    }
}

TEST(PluginQuirk, OnlyTheValueOneSwitchesTheTableOff)
{
    QTemporaryDir folder;
    const std::string bundle = bundleWithIdentifier(folder, QStringLiteral("org.example.Reverb"));
    const std::vector<PluginQuirk> table { quirk({ Match::BundleIDPrefix { "org.example" } }) };
    // The comparison is exact: " 1" with its leading space leaves the table on, as do "0", "yes"
    // and an empty value.
    const struct {
        const char* value;
        bool matches;
    } cases[] = { { nullptr, true }, { "1", false }, { "0", true }, { "yes", true }, { "", true }, { " 1", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        // Lives for one pass of the loop, so each case starts with the variable removed.
        const ScopedEnvironment environment("TIDEWHELK_IGNORE_QUIRKS", c.value);
        EXPECT_EQ(PluginQuirk::isIgnoredByEnvironment(), !c.matches);
        EXPECT_EQ(PluginQuirk::flags(table, bundle, "").size(), c.matches ? 1u : 0u);
        // The built-in table: ZamTube's class, nothing else of the zam bundles.
        EXPECT_EQ(PluginQuirk::flags(zamBundle("ZamTube"), "2046504473616c634255545a00000000").size(),
            c.matches ? 1u : 0u);
        // Without a class nothing is found even for this bundle, so the built-in entry hangs on
        // the class and not on the bundle.
        EXPECT_TRUE(PluginQuirk::flags(zamBundle("ZamTube"), "").empty());
        EXPECT_TRUE(PluginQuirk::flags(zamBundle("ZamVerb"), "0123456789ABCDEF0123456789ABCDEF").empty());
    }
}

TEST(PluginQuirk, TheTableAsJSON)
{
    // Calling without an argument must list the built-in table.
    EXPECT_EQ(PluginQuirk::jsonText(), PluginQuirk::jsonText(PluginQuirk::builtInQuirks()));
    EXPECT_EQ(PluginQuirk::jsonText({}), "[]");
    const std::vector<PluginQuirk> table {
        quirk({ Match::BundleIDPrefix { "org.example" } }),
        quirk({ Match::VST3Class { "0123456789ABCDEF0123456789ABCDEF" } }),
        quirk({ Match::AudioUnit { "aufx", "revb", "Exmp" } }),
    };
    // The text is compact, with the keys of each object in alphabetical order and the slash
    // written as \/. Each kind of match has its own prefix, and the three Audio Unit codes are
    // joined by colons.
    EXPECT_EQ(PluginQuirk::jsonText(table),
        "[{\"added\":\"2024-05-01\",\"flag\":\"freshRenderInstance\",\"match\":\"bundle-id:org.example\","
        "\"reason\":\"Renders wrongly when reused\",\"referenceHost\":\"A\\/B host\",\"test\":\"SomeTest\"},"
        "{\"added\":\"2024-05-01\",\"flag\":\"freshRenderInstance\","
        "\"match\":\"vst3-class:0123456789ABCDEF0123456789ABCDEF\","
        "\"reason\":\"Renders wrongly when reused\",\"referenceHost\":\"A\\/B host\",\"test\":\"SomeTest\"},"
        "{\"added\":\"2024-05-01\",\"flag\":\"freshRenderInstance\",\"match\":\"au:aufx:revb:Exmp\","
        "\"reason\":\"Renders wrongly when reused\",\"referenceHost\":\"A\\/B host\",\"test\":\"SomeTest\"}]");
}

TEST(PluginQuirk, ListQuirksModeStartsOnlyForItsExactArgument)
{
    // Arguments that only look like it: the mode returns (it would end this process otherwise).
    const char* lookalikes[] = { "tidewhelk", "--list-quirks-now", "--list-quirk", "list-quirks" };
    // The count equals the length of the array. The cast is needed because the function takes the
    // char** of main.
    handleListQuirksMode(4, const_cast<char**>(lookalikes));

    // The second list puts the argument between two others, so the mode must be found at any
    // position and not just the first.
    for (const QStringList& arguments : { QStringList { QStringLiteral("--list-quirks") },
             QStringList { QStringLiteral("--other"), QStringLiteral("--list-quirks"), QStringLiteral("x") } }) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // The mode ends its process, so it is run in the real application as a child, whose output
        // can then be compared.
        QProcess application;
        application.start(QStringLiteral(TIDEWHELK_EXECUTABLE), arguments);
        ASSERT_TRUE(application.waitForFinished(60000));
        // An exit code has a meaning only after a normal exit, so a crash is ruled out first.
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 0);
        // The output must be the JSON and one newline, so nothing else may be written to standard
        // output in this mode.
        EXPECT_EQ(application.readAllStandardOutput().toStdString(), PluginQuirk::jsonText() + "\n");
    }
}
