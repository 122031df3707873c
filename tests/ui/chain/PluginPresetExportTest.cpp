/*
 * Checks how a plug-in's settings become a .vstpreset file: how names turn into path parts, which
 * folder the save panel starts in, what is written and remembered, and which alerts appear. The
 * fixture tests hand a slot to the export, answer the save panel from a script, then read back the
 * file, the stored folder and the recorded alerts. The last test loads a real VST3 effect and
 * waits for the export task. Every export gets the same fixed clock, so expected file names can be
 * written out in full.
 */
#include "ChainViewTestSupport.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"
#include "support/VST3TestInstrument.h"

#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "ui/chain/PluginPresetExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QDateTime fixedTime(QDate(2026, 3, 9), QTime(7, 5, 42));
const QString stamp = QStringLiteral("2026-03-09 0705");

// Keeps a setting that was never stored (nullopt) apart from one stored as empty text.
std::optional<QString> rememberedSetting()
{
    const std::optional<std::string> text = AppSettings::readText("lastPresetExportFolder");
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(PresetPathPartTest, PluginTextBecomesOneSafeNamePart)
{
    const QString combining = QStringLiteral("e\u0301"); // one character on screen, two units
    struct Case {
        std::string name;
        QString text;
        QString part;
    };
    // Two limits hold together. Units: 99 x plus an e with its accent makes 101, so the pair is
    // dropped whole and 99 remain, while 98 plus the pair is exactly 100 and fits. Bytes: the wide
    // character takes three in UTF-8, so 66 of them take 198 and a 67th would make 201. Trimming
    // comes after both removals: dropping a leading control character can expose a space, and the
    // cut at 100 can end on one. Text left empty or made only of dots becomes Preset.
    const std::vector<Case> cases {
        { "plain", "Reverb", "Reverb" },
        { "slash and colon", "a/b:c", "a-b-c" },
        { "a path cannot climb out", "../../etc", "..-..-etc" },
        { "empty", "", "Preset" },
        { "spaces and a tab only", "  \t ", "Preset" },
        { "dot", ".", "Preset" },
        { "dot dot", "..", "Preset" },
        { "dots and spaces", " ... ", "Preset" },
        { "control characters dropped", QStringLiteral("Re\nve\u0001rb\u007F"), "Reverb" },
        { "only control characters", QStringLiteral("\u0001\u001B"), "Preset" },
        { "trimmed after the controls go", QStringLiteral("\u0007 Pad \r\n"), "Pad" },
        { "inner spaces kept", "Big  Room", "Big  Room" },
        { "300 characters capped at 100", QString(300, u'x'), QString(100, u'x') },
        { "the cap does not split a character", QString(99, u'x') + combining + "tail", QString(99, u'x') },
        { "a whole character at the end fits", QString(98, u'x') + combining + "tail", QString(98, u'x') + combining },
        { "wide characters capped by their bytes", QString(150, QChar(0x97F3)), QString(66, QChar(0x97F3)) },
        { "space before the cut trimmed", QString(99, u'x') + " tail", QString(99, u'x') },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(presetPathPart(each.text), each.part);
    }
}

TEST(PresetPathPartTest, DefaultFolderAndFileName)
{
    const QString presets = QDir::homePath() + "/.vst3/presets/";
    struct Case {
        std::string manufacturer;
        std::string name;
        QString folder;
    };
    // Each part is cleaned on its own, so a slash in the manufacturer adds no folder level. An
    // empty manufacturer becomes VST3, but one made of two spaces goes through the cleaning and
    // becomes Preset.
    const std::vector<Case> cases {
        { "Acme", "Reverb", presets + "Acme/Reverb" },
        { "", "Reverb", presets + "VST3/Reverb" },
        { "a/b", "..", presets + "a-b/Preset" },
        { "  ", "Lead:2", presets + "Preset/Lead-2" },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.manufacturer + " " + each.name);
        EXPECT_EQ(defaultPresetFolder(each.manufacturer, each.name), each.folder);
    }
    EXPECT_EQ(defaultPresetFileName("Re/verb", fixedTime), "Re-verb " + stamp);
    EXPECT_EQ(defaultPresetFileName("   ", QDateTime(QDate(2027, 12, 31), QTime(23, 59))), "Preset 2027-12-31 2359");
}

class PluginPresetExportTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without its temporary folder.
    void SetUp() override { ASSERT_TRUE(elsewhere.isValid()); }

    // Exports the slot with the fixed clock, the panel answering `answer`.
    FileDialogRequest exportWith(const std::shared_ptr<PluginModuleInstance>& slot, std::optional<QString> answer)
    {
        // The scripted panel lives for this one call and holds one answer: a path accepts, nullopt
        // cancels. The callers read files, alerts and the stored folder right after this returns,
        // so with the scripted backend the export has to be finished by then.
        ScriptedFileDialogs dialogs({ std::move(answer) });
        exportPluginPreset(slot, [] { return fixedTime; });
        EXPECT_EQ(dialogs.requests.size(), 1U);
        return dialogs.requests.empty() ? FileDialogRequest {} : dialogs.requests.front();
    }

    ScopedPreferenceStore preferences;
    RecordingAlertPresenter alerts;
    QTemporaryDir elsewhere;
    HostedSlot reverb { PluginDescriptor::Format::vst3, "Reverb", "Acme" };
    const QString defaultFolder = QDir::homePath() + "/.vst3/presets/Acme/Reverb";
    const QString proposedName = "Reverb " + stamp + ".vstpreset";
};

TEST_F(PluginPresetExportTest, WritesIntoTheDefaultFolderAndRemembersTheFolderUsed)
{
    // This folder lies under the home folder and can be left over from an earlier run. Removing it
    // first lets the isDir check below show that the export itself created it.
    QDir(defaultFolder).removeRecursively();
    const QString first = defaultFolder + "/" + proposedName;
    const FileDialogRequest request = exportWith(reverb.slot, first);
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::save);
    EXPECT_EQ(request.folder, defaultFolder);
    EXPECT_TRUE(QFileInfo(defaultFolder).isDir()) << "created before the panel shows";
    EXPECT_EQ(request.proposedName, proposedName);
    EXPECT_EQ(request.title, "Export the settings of Reverb as they are now, as a .vstpreset");
    EXPECT_EQ(request.prompt, "Export");
    EXPECT_EQ(request.nameFilters, QStringList { "Preset (*.vstpreset)" });
    EXPECT_EQ(contents(first), QByteArray("vst3 preset"));
    EXPECT_EQ(rememberedSetting(), defaultFolder);

    // Written elsewhere, over a file already there: the next export starts there.
    const QString second = elsewhere.filePath("Mine.vstpreset");
    ASSERT_TRUE(writeFile(second, "an older preset that is longer"));
    // The length is given because the data holds a zero byte; without it the array would end after
    // "new". These 9 bytes replace 30 older ones, so an old tail left in the file would fail the
    // comparison.
    reverb.backend->presetBytes = QByteArray("new\0bytes", 9);
    exportWith(reverb.slot, second);
    EXPECT_EQ(contents(second), QByteArray("new\0bytes", 9));
    EXPECT_EQ(rememberedSetting(), elsewhere.path());
    EXPECT_EQ(exportWith(reverb.slot, std::nullopt).folder, elsewhere.path());

    // Once the remembered folder is gone, or is a file, the default comes back.
    const QString gone = elsewhere.path();
    // The folder goes first, then a plain file takes its path. Both exports are cancelled and
    // store nothing new, so falling back to the default depends on checking that the remembered
    // path is an existing folder, not merely that something is there.
    ASSERT_TRUE(elsewhere.remove());
    EXPECT_EQ(exportWith(reverb.slot, std::nullopt).folder, defaultFolder);
    ASSERT_TRUE(writeFile(gone, "now a file"));
    EXPECT_EQ(exportWith(reverb.slot, std::nullopt).folder, defaultFolder);
    QFile::remove(gone);
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(PluginPresetExportTest, CancelAndFailuresWriteAndRememberNothing)
{
    PreferenceStore::shared().setValue("lastPresetExportFolder", elsewhere.path().toStdString());
    const QString aFile = elsewhere.filePath("a file");
    ASSERT_TRUE(writeFile(aFile, "not a folder"));

    // Cancelled.
    exportWith(reverb.slot, std::nullopt);
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList { "a file" });
    EXPECT_TRUE(alerts.alerts.empty());

    // The chosen file's folder is a file (permissions prove nothing to root).
    PreferenceStore::shared().remove("lastPresetExportFolder");
    exportWith(reverb.slot, aFile + "/Reverb.vstpreset");
    ASSERT_EQ(alerts.alerts.size(), 1U);
    EXPECT_EQ(alerts.alerts[0].message, "The preset could not be saved.");
    EXPECT_FALSE(alerts.alerts[0].informativeText.isEmpty()) << "the system's reason";
    EXPECT_EQ(alerts.alerts[0].buttons, QStringList {});
    EXPECT_EQ(contents(aFile), QByteArray("not a folder"));
    EXPECT_EQ(rememberedSetting(), std::nullopt);

    // The plug-in gives no settings: no panel at all.
    reverb.backend->presetBytes.reset();
    // Not exportWith(), which expects exactly one request: the settings are fetched before the
    // panel is shown, so a plug-in that gives none leads straight to the alert.
    ScriptedFileDialogs dialogs;
    exportPluginPreset(reverb.slot, [] { return fixedTime; });
    EXPECT_TRUE(dialogs.requests.empty());
    ASSERT_EQ(alerts.alerts.size(), 2U);
    EXPECT_EQ(alerts.alerts[1].message, "The preset could not be made.");
    EXPECT_EQ(alerts.alerts[1].informativeText, "Reverb did not give its settings.");
    EXPECT_EQ(rememberedSetting(), std::nullopt);
}

TEST_F(PluginPresetExportTest, OnlyAHostedPluginStartsAnExport)
{
    auto withoutBackend = std::make_shared<PluginModuleInstance>();
    withoutBackend->setDescriptor(vst3Descriptor("Unloaded"));
    // These slots have no plug-in to ask: no slot at all, an empty one, the built-in module, a
    // missing plug-in, and a descriptor without a backend. Each is turned away silently, with
    // neither panel nor alert.
    const std::vector<std::shared_ptr<PluginModuleInstance>> refused {
        nullptr,
        std::make_shared<PluginModuleInstance>(),
        moduleSlot(),
        missingSlot("Old Reverb"),
        withoutBackend,
    };
    ScriptedFileDialogs dialogs;
    for (const auto& slot : refused)
        exportPluginPreset(slot, [] { return fixedTime; });
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(alerts.alerts.empty());

    // This slot has a backend, so it passes that guard and fails one step later, when asked for
    // its settings. That failure does raise an alert.
    HostedSlot audioUnit(PluginDescriptor::Format::au, "Pad");
    exportPluginPreset(audioUnit.slot, [] { return fixedTime; });
    ASSERT_EQ(alerts.alerts.size(), 1U) << "the scripted Audio Unit gives no preset";
    EXPECT_EQ(alerts.alerts[0].informativeText, "Pad did not give its settings.");
}

// A real plug-in through the real VST3 backend: the file is a .vstpreset.
TEST_F(PluginPresetExportTest, AZamEffectExportsAVST3PresetFile)
{
    const ScopedVST3Makers makers;
    PluginDescriptor descriptor
        = vst3InstrumentDescriptor(std::string(TIDEWHELK_ZAM_VST3_DIR) + "/ZamEQ2.vst3", "ZamEQ2");
    descriptor.kind = PluginDescriptor::Kind::effect;
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(descriptor, false));
    ASSERT_TRUE(slot->backend()) << slot->loadError().value_or("");

    const QString path = elsewhere.filePath("ZamEQ2.vstpreset");
    ScriptedFileDialogs dialogs({ path });
    // The plug-in's state is read off the main thread: wait for the task.
    waitForTask(runPluginPresetExport(slot, descriptor, "vstpreset", [] { return fixedTime; }));
    ASSERT_EQ(dialogs.requests.size(), 1U);
    EXPECT_EQ(dialogs.requests[0].folder, QDir::homePath() + "/.vst3/presets/VST3/ZamEQ2");
    const QByteArray file = contents(path);
    EXPECT_GT(file.size(), 48);
    EXPECT_EQ(file.left(4), QByteArray("VST3"));
    EXPECT_TRUE(alerts.alerts.empty());
    // Unloaded while the makers from the top of the test are still in scope.
    slot->unload();
}
