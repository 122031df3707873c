/*
 * Checks how a plug-in record is stored, judged and shown. Records go through encodeRecords and
 * decodeRecords, which must return equal records, refuse a list with any defect in a required or
 * mistyped key, and clean texts that were stored raw. Separate tables cover needsCheck, which
 * decides from format, status, reason and check data, and validUTF8, which makes texts fit for
 * JSON. The tests share two starting points, a record with every key and a stored module with only
 * the required ones, and change single fields from there.
 */
#include "catalogue/PluginRecord.h"
#include "catalogue/PluginRegistry.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Format = PluginRecord::Format;
using Kind = PluginRecord::Kind;
using Status = PluginRecord::Status;

// Sets all optional fields, so that the stored form has every key; the count of 14 below depends
// on it. A new stored field should be set here as well, or the round trip would not exercise it.
PluginRecord fullRecord()
{
    PluginRecord record;
    // The id is composed of the format, the path and the class identifier; the last two are
    // repeated in fields of their own below.
    record.id = "vst3:/usr/lib/vst3/ZamComp.vst3#5A616D436F6D70000000000000000000";
    record.name = "ZamComp";
    record.vendor = "Damien Zammit";
    record.format = Format::vst3;
    record.kind = Kind::effect;
    record.status = Status::broken;
    record.isEnabled = false;
    record.path = "/usr/lib/vst3/ZamComp.vst3";
    record.classID = "5A616D436F6D70000000000000000000";
    record.stamp = "1700000000";
    record.reason = "crashed while processing audio";
    record.checkedWith = "0.1.0(?) hardened=0";
    record.checkVersion = 1;
    record.offBecauseBroken = true;
    return record;
}

// Holds just the seven required keys, so erasing any one of them must make the list unreadable.
// Parsing it anew for each case keeps one change from leaking into the next.
nlohmann::json storedModule()
{
    return nlohmann::json::parse(
        R"([{"id": "mod:delay", "name": "Delay", "vendor": "Tidewhelk", "format": "brineModule", "kind": "effect",
             "status": "ok", "isEnabled": true}])");
}

// A record must come back equal after being stored. Optional fields without a value are left out
// altogether and not written as null.
TEST(PluginRecord, RecordsSurviveTheStoredFormWithOnlyPresentKeysWritten)
{
    PluginRecord audioUnit;
    audioUnit.id = "au:1635083896:1684368504:1634758764";
    audioUnit.name = "Delay Unit";
    audioUnit.vendor = "Maker";
    audioUnit.format = Format::audioUnit;
    audioUnit.kind = Kind::effect;
    audioUnit.status = Status::unchecked;
    const std::vector<PluginRecord> records { fullRecord(), audioUnit };

    const nlohmann::json stored = encodeRecords(records);
    EXPECT_EQ(decodeRecords(stored), records);

    // Seven required keys and seven optional ones: path, classID, stamp, reason, checkedWith,
    // checkVersion and offBecauseBroken.
    EXPECT_EQ(stored[0].size(), 14u);
    EXPECT_EQ(stored[0]["format"], "vst3");
    EXPECT_EQ(stored[0]["checkVersion"], 1);
    // The comparison above would also accept 1.0, because the JSON library compares numbers by
    // value. Reading refuses 1.0, so the type has to be checked as well.
    EXPECT_TRUE(stored[0]["checkVersion"].is_number_integer());
    EXPECT_EQ(stored[0]["offBecauseBroken"], true);
    EXPECT_EQ(stored[1],
        nlohmann::json::parse(R"({"id": "au:1635083896:1684368504:1634758764", "name": "Delay Unit", "vendor": "Maker",
                                  "format": "audioUnit", "kind": "effect", "status": "unchecked", "isEnabled": true})"));
}

// A single defect makes the whole list unreadable; no record is skipped or repaired. Unknown keys
// and a null in an optional key are tolerated.
TEST(PluginRecord, ReadingIsStrictAboutRequiredKeysTypesAndRawValues)
{
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool readable;
    };
    // Raw values must match exactly, including upper and lower case, and there is no conversion
    // between types: 1 is not true, and 1.0 is not 1. The number 18446744073709551615 is the
    // largest unsigned 64-bit value and does not fit the signed field, so it is refused instead of
    // wrapping round to -1.
    const std::vector<Case> cases {
        { "as stored", [](nlohmann::json&) {}, true },
        { "unknown key", [](nlohmann::json& list) { list[0]["colour"] = "red"; }, true },
        { "optional key null", [](nlohmann::json& list) { list[0]["path"] = nullptr; }, true },
        { "checkVersion 1", [](nlohmann::json& list) { list[0]["checkVersion"] = 1; }, true },
        { "no id", [](nlohmann::json& list) { list[0].erase("id"); }, false },
        { "no name", [](nlohmann::json& list) { list[0].erase("name"); }, false },
        { "no vendor", [](nlohmann::json& list) { list[0].erase("vendor"); }, false },
        { "no format", [](nlohmann::json& list) { list[0].erase("format"); }, false },
        { "no kind", [](nlohmann::json& list) { list[0].erase("kind"); }, false },
        { "no status", [](nlohmann::json& list) { list[0].erase("status"); }, false },
        { "no isEnabled", [](nlohmann::json& list) { list[0].erase("isEnabled"); }, false },
        { "required null", [](nlohmann::json& list) { list[0]["name"] = nullptr; }, false },
        { "status outside the table", [](nlohmann::json& list) { list[0]["status"] = "fine"; }, false },
        { "raw value in another case", [](nlohmann::json& list) { list[0]["format"] = "VST3"; }, false },
        { "label instead of raw value", [](nlohmann::json& list) { list[0]["status"] = "OK"; }, false },
        { "isEnabled as number", [](nlohmann::json& list) { list[0]["isEnabled"] = 1; }, false },
        { "id as number", [](nlohmann::json& list) { list[0]["id"] = 7; }, false },
        { "checkVersion 1.0", [](nlohmann::json& list) { list[0]["checkVersion"] = 1.0; }, false },
        { "checkVersion as text", [](nlohmann::json& list) { list[0]["checkVersion"] = "1"; }, false },
        { "checkVersion beyond 64 bits signed", [](nlohmann::json& list) { list[0]["checkVersion"] = 18446744073709551615ull; }, false },
        { "offBecauseBroken as text", [](nlohmann::json& list) { list[0]["offBecauseBroken"] = "true"; }, false },
        { "path as number", [](nlohmann::json& list) { list[0]["path"] = 3; }, false },
        { "second element not an object", [](nlohmann::json& list) { list.push_back("mod:reverb"); }, false },
        { "not an array", [](nlohmann::json& list) { list = list[0]; }, false },
        { "text", [](nlohmann::json& list) { list = "[]"; }, false },
    };
    for (const Case& test : cases) {
        nlohmann::json stored = storedModule();
        test.change(stored);
        EXPECT_EQ(decodeRecords(stored).has_value(), test.readable) << test.name;
    }
    // An empty array is a valid list without records, unlike unreadable input, which gives no
    // value.
    EXPECT_EQ(decodeRecords(nlohmann::json::array()), std::vector<PluginRecord> {});
}

// Each row sets only the fields that the decision uses; the rest of the record keeps its defaults.
TEST(PluginRecord, NeedsCheckFollowsFormatStatusReasonAndCheckVersion)
{
    struct Case {
        const char* name;
        Format format;
        Status status;
        std::optional<std::string> reason;
        std::optional<std::string> checkedWith;
        std::optional<int64_t> checkVersion;
        bool needsCheck;
    };
    const std::string noBinary(noLinuxBinaryReason);
    // Taken from the registry so that the rows for a current check remain valid when the procedure
    // gets a new number. The rows with 0 and 1 stand for older procedures.
    constexpr int64_t current = PluginRegistry::currentCheckVersion;
    // An unchecked record needs a check even if it carries current check data. An ok record needs
    // one if it has no check data or an older version number; a check without any version still
    // counts. Broken records are not checked again by themselves, nor are built-in modules or
    // records whose reason says that there is no binary for this machine.
    const std::vector<Case> cases {
        { "VST3 never checked", Format::vst3, Status::unchecked, {}, {}, {}, true },
        { "VST3 unchecked with a current check", Format::vst3, Status::unchecked, {}, "x", current, true },
        { "ok, never checked", Format::vst3, Status::ok, {}, {}, {}, true },
        { "ok, checked by an older build without a version", Format::vst3, Status::ok, {}, "x", {}, false },
        { "ok, current check", Format::vst3, Status::ok, {}, "x", current, false },
        { "ok, checked before every class was checked on its own", Format::vst3, Status::ok, {}, "x", 1, true },
        { "ok, older check procedure", Format::vst3, Status::ok, {}, "x", 0, true },
        { "broken", Format::vst3, Status::broken, "crashed", {}, {}, false },
        { "no binary for this machine, ok", Format::vst3, Status::ok, noBinary, {}, {}, false },
        { "no binary for this machine, broken", Format::vst3, Status::broken, noBinary, {}, {}, false },
        { "Audio Unit as discovered", Format::audioUnit, Status::ok, {}, {}, {}, true },
        { "Audio Unit reset for a recheck", Format::audioUnit, Status::unchecked, {}, {}, {}, true },
        { "Audio Unit checked", Format::audioUnit, Status::ok, {}, "x", current, false },
        { "built-in module", Format::brineModule, Status::ok, {}, {}, {}, false },
    };
    for (const Case& test : cases) {
        PluginRecord record;
        record.format = test.format;
        record.status = test.status;
        record.reason = test.reason;
        record.checkedWith = test.checkedWith;
        record.checkVersion = test.checkVersion;
        EXPECT_EQ(record.needsCheck(), test.needsCheck) << test.name;
    }
}

// The texts differ from the stored raw values: the status unchecked is shown as "Not scanned", and
// an unknown kind as a dash.
TEST(PluginRecord, LabelsAreThePluginManagersTexts)
{
    PluginRecord record = fullRecord();
    EXPECT_EQ(record.statusLabel(), "Broken");
    EXPECT_EQ(record.kindLabel(), "Effect");
    EXPECT_EQ(record.formatLabel(), "VST3");
    EXPECT_EQ(record.reasonText(), "crashed while processing audio");
    // The key is 0 for enabled and 1 for disabled, so an ascending sort puts the enabled plug-ins
    // first.
    EXPECT_EQ(record.enabledSortKey(), 1);
    record.status = Status::unchecked;
    record.kind = Kind::unknown;
    record.format = Format::brineModule;
    record.reason.reset();
    record.isEnabled = true;
    EXPECT_EQ(record.statusLabel(), "Not scanned");
    EXPECT_EQ(record.kindLabel(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(record.formatLabel(), "BrineModule");
    EXPECT_EQ(record.reasonText(), "");
    EXPECT_EQ(record.enabledSortKey(), 0);
}

TEST(PluginRecord, TextsThatAreNotUTF8AreCleanedSoThatTheyCanBeStored)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string replacement = "\xef\xbf\xbd";
    const std::vector<Case> cases {
        { "valid text is kept", "Caf\xc3\xa9 \xf0\x9f\x8e\xb9", "Caf\xc3\xa9 \xf0\x9f\x8e\xb9" },
        { "Latin-1 byte", "Caf\xe9", "Caf" + replacement },
        { "stray continuation byte", "a\x80z", "a" + replacement + "z" },
    };
    for (const Case& test : cases)
        EXPECT_EQ(validUTF8(test.bytes), test.expected) << test.name;

    // Whatever comes in, the cleaned text can be written.
    for (const std::string bytes : { "ab\xe2\x82", "\xff\xfe", "\xc0\xaf", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80", "ok" }) {
        PluginRecord record = fullRecord();
        record.vendor = validUTF8(bytes);
        // The JSON library throws when it writes a string that is not valid UTF-8, and one bad
        // vendor would then prevent the whole list from being stored. The inputs are a cut-off
        // sequence, bytes that UTF-8 does not use, an overlong form, a surrogate and a five-byte
        // form, with plain text as the control.
        EXPECT_NO_THROW((void)encodeRecords({ record }).dump()) << bytes;
    }
}

// Records a scan stored before plug-in texts were cleaned where they enter read
// as a scan now writes them; a class whose name has nothing left goes by its
// bundle's.
TEST(PluginRecord, TextsStoredRawAreCleanedWhenRead)
{
    PluginRecord raw = fullRecord();
    // The line break turns into a space, while the escape character and the direction override are
    // removed, which leaves "Two Lines Effect".
    raw.name = "Two\nLines\x1b\u202e Effect";
    raw.vendor = "Shifty\r\nSounds\x1b \u202eWorks";
    PluginRecord nameless = fullRecord();
    // Consists only of characters that are removed, so the name falls back to the file name in the
    // path without its extension, here "Hostile Texts".
    nameless.name = "\x1b\u2066\u2069";
    nameless.path = "/usr/lib/vst3/Hostile Texts.vst3";
    const std::optional<std::vector<PluginRecord>> read = decodeRecords(encodeRecords({ raw, nameless }));
    // Must stop the test on failure, since the lines below dereference the result and index into
    // it.
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].name, "Two Lines Effect");
    EXPECT_EQ((*read)[0].vendor, "Shifty Sounds Works");
    EXPECT_EQ((*read)[1].name, "Hostile Texts");
    EXPECT_EQ((*read)[0].reason, raw.reason);
}

} // namespace
