/*
 * Checks the making and renaming of preset files, which are XML property lists holding a unit's
 * state plus its identification and a name. Results are parsed back and compared as dictionaries,
 * and xmllint judges the bytes independently of the project's own parser. The last test takes the
 * whole path from a live backend to a preset and back into the backend.
 */
#include "hosting/audiounit/AUPresetFile.h"

#include "core/PreferenceStore.h"
#include "hosting/audiounit/AUPluginBackend.h"
#include "hosting/audiounit/AudioUnitTestSupport.h"
#include "support/WaitForTask.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives a copy, since the parsed list ends with this function. A root that is not a dictionary
// yields an empty one, which then fails the caller's comparison.
PropertyList::Dictionary readDictionary(const QByteArray& data)
{
    const PropertyList root = propertyListFromData(data);
    const auto* dictionary = root.as<PropertyList::Dictionary>();
    return dictionary ? *dictionary : PropertyList::Dictionary {};
}

// Whether xmllint finds the bytes well-formed XML, as a file on disk.
bool xmllintAccepts(const QByteArray& data)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Bright.aupreset"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    // Closing writes out what is still buffered; xmllint, a separate process, could otherwise see
    // a shorter file.
    file.close();
    QProcess lint;
    // With --nonet the document type named in a property list is not fetched over the network, and
    // --noout leaves only the messages about errors.
    lint.start(QStringLiteral(TIDEWHELK_XMLLINT), { QStringLiteral("--noout"), QStringLiteral("--nonet"), path });
    if (!lint.waitForFinished(30000))
        return false;
    if (lint.exitCode() != 0)
        ADD_FAILURE() << lint.readAllStandardError().toStdString();
    // The exit code means something only after a normal exit, so a crash of xmllint is ruled out
    // as well.
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

} // namespace

TEST(AUPresetFile, IdentifiesItsUnitAndKeepsWhatTheStateSays)
{
    // The length is given because the data begins with a zero byte, where a plain C string would
    // end.
    const QByteArray blob("\x00\x01\x02", 3);
    struct Case {
        const char* name;
        PropertyList::Dictionary state;
        PropertyList::Dictionary expected;
    };
    // The numbers 10, 20 and 30 fill in only what the state lacks, and a missing version becomes
    // 0. Existing entries survive even with an unexpected type, such as the subtype "two". The
    // name alone is replaced every time, so "Old" turns into "Bright".
    const Case cases[] = {
        { "bare state", { { "data", blob } },
            { { "data", blob }, { "type", 10 }, { "subtype", 20 }, { "manufacturer", 30 }, { "version", 0 },
                { "name", "Bright" } } },
        { "state with its own keys, of its own types",
            { { "type", 1 }, { "subtype", "two" }, { "manufacturer", 3.5 }, { "version", 7 }, { "name", "Old" } },
            { { "type", 1 }, { "subtype", "two" }, { "manufacturer", 3.5 }, { "version", 7 }, { "name", "Bright" } } },
        { "state without a version", { { "type", 1 }, { "subtype", 2 }, { "manufacturer", 3 } },
            { { "type", 1 }, { "subtype", 2 }, { "manufacturer", 3 }, { "version", 0 }, { "name", "Bright" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> data = makeAUPresetData(c.state, 10, 20, 30, "Bright");
        ASSERT_TRUE(data);
        EXPECT_TRUE(data->startsWith("<?xml"));
        EXPECT_EQ(readDictionary(*data), c.expected);
        EXPECT_TRUE(xmllintAccepts(*data));
    }
    // A state that XML cannot carry gives no preset.
    EXPECT_FALSE(makeAUPresetData({ { "bell\x07", 1 } }, 10, 20, 30, "Bright"));
    // The name can be the obstacle as well: a lone 0xFF byte is not valid UTF-8.
    EXPECT_FALSE(makeAUPresetData({}, 10, 20, 30, "\xff"));
}

TEST(AUPresetFile, RenamingGivesXMLWithTheNewName)
{
    const PropertyList::Dictionary state { { "type", 1 }, { "name", "Old" }, { "gain", 0.5 } };
    for (const PropertyListFormat format : { PropertyListFormat::binary, PropertyListFormat::xml }) {
        // Ampersands and angle brackets have to be escaped in XML. Reading the name back unchanged
        // shows that this happens exactly once.
        const std::optional<QByteArray> renamed = renameAUPresetData(propertyListData(state, format), "Glass & <Steel>");
        ASSERT_TRUE(renamed);
        EXPECT_TRUE(renamed->startsWith("<?xml"));
        PropertyList::Dictionary expected = state;
        expected["name"] = "Glass & <Steel>";
        EXPECT_EQ(readDictionary(*renamed), expected);
        EXPECT_TRUE(xmllintAccepts(*renamed));
    }
    // Three kinds of bad input end in two ways. A readable list without a dictionary at its root
    // gives an empty result, while unreadable data and a name that XML cannot carry throw.
    // makeAUPresetData differs here, as it answers text it cannot write with an empty result.
    EXPECT_FALSE(renameAUPresetData(propertyListData(PropertyList::Array { 1, 2 }, PropertyListFormat::xml), "New"));
    EXPECT_THROW(renameAUPresetData(QByteArray("not a preset"), "New"), PropertyListError);
    EXPECT_THROW(renameAUPresetData(propertyListData(state, PropertyListFormat::xml), "bell\x07"), PropertyListError);
}

TEST(AUPresetFile, ABackendExportsItsEditorInstanceAsAPreset)
{
    ScopedPreferenceStore preferences;
    // Declared before the backend and so destroyed after it, because the environment passes it as
    // a raw pointer.
    EditorAudioThread editorAudio;
    AUPluginBackend::Environment environment;
    environment.editorAudio = &editorAudio;
    const std::shared_ptr<AUPluginBackend> backend = AUPluginBackend::make(makeTestEffectComponent(), environment);
    backend->setNormalizedValue(TestEffect::gain, 0.25);
    // The export is requested while the editor instance is being kept processing, as it would be
    // with the editor open.
    backend->setEditorAudioRunning(true);

    const std::optional<QByteArray> preset = waitForTask(backend->auPresetData());
    ASSERT_TRUE(preset);
    EXPECT_TRUE(xmllintAccepts(*preset));
    const PropertyList::Dictionary dictionary = readDictionary(*preset);
    // The unit's own identification stays; the name is the component's.
    EXPECT_EQ(dictionary.at("type"), PropertyList(AudioComponentDescription::effectType));
    EXPECT_EQ(dictionary.at("subtype"), PropertyList(testEffectSubType));
    EXPECT_EQ(dictionary.at("manufacturer"), PropertyList(testManufacturer));
    EXPECT_EQ(dictionary.at("version"), PropertyList(0x00010203));
    EXPECT_EQ(dictionary.at("name"), PropertyList("Test Echo"));

    // The preset's state loads back into a slot.
    backend->setNormalizedValue(TestEffect::gain, 1.0);
    EXPECT_TRUE(backend->loadState(*preset));
    EXPECT_DOUBLE_EQ(*backend->normalizedValue(TestEffect::gain), 0.25);
    backend->setEditorAudioRunning(false);
}
