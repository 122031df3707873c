// The .vstpreset writer and the state blob split it is fed from.

#include "hosting/VST3PresetFile.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstdint>

namespace {

// Puts the least significant byte first whatever the machine's own order, so 5 becomes 05 00 00
// 00.
QByteArray littleEndian32(uint32_t number)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(number, bytes.data());
    return bytes;
}

// Two empty parts give eight zero bytes, the shortest input that still splits.
QByteArray blob(const QByteArray& component, const QByteArray& controller)
{
    return littleEndian32(static_cast<uint32_t>(component.size())) + component
        + littleEndian32(static_cast<uint32_t>(controller.size())) + controller;
}

// Nothing here checks the bounds: the caller asserts the file's size first. The offset needs no
// alignment; the seven-byte component below puts the list at 55.
int64_t int64At(const QByteArray& file, qsizetype offset)
{
    return qFromLittleEndian<int64_t>(file.constData() + offset);
}

int32_t int32At(const QByteArray& file, qsizetype offset)
{
    return qFromLittleEndian<int32_t>(file.constData() + offset);
}

} // namespace

TEST(VST3PresetFile, SplittingAStateBlob)
{
    // Seven bytes are one short of the two lengths. In the second case the claimed 5 bytes would
    // take "abcd" and the first byte of the next length, leaving three bytes where four are
    // needed. In the third, 3 bytes are claimed and 2 follow. Surplus bytes after the second part
    // do not matter.
    const struct {
        const char* name;
        QByteArray blob;
        bool splits;
    } cases[] = {
        { "seven bytes", QByteArray(7, '\0'), false },
        { "first length past the end", littleEndian32(5) + "abcd" + littleEndian32(0), false },
        { "second length past the end", littleEndian32(2) + "ab" + littleEndian32(3) + "cd", false },
        { "three bytes too many", blob("abc", "de") + "xyz", true },
        { "both empty", blob("", ""), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = splitStateBlob(c.blob);
        ASSERT_EQ(parts.has_value(), c.splits);
    }
    // The loop has already asserted that this same blob splits, and a failed assertion leaves the
    // test, so the result can be dereferenced here.
    const auto parts = splitStateBlob(blob("abc", "de") + "xyz");
    EXPECT_EQ(parts->first, QByteArray("abc"));
    EXPECT_EQ(parts->second, QByteArray("de"));
}

TEST(VST3PresetFile, ChunkLayout)
{
    // The header takes 48 bytes: 4 for the id, 4 for the version, 32 for the class and 8 for the
    // list offset. The list takes 8 bytes and 20 per entry, so 100 + 20 bytes of state put it at
    // 168 and end the file at 168 + 8 + 40 = 216. An empty controller part gets no entry, but an
    // empty component part keeps its own.
    const struct {
        qsizetype componentBytes;
        qsizetype controllerBytes;
        int64_t listOffset;
        int32_t entries;
        qsizetype fileBytes;
    } cases[] = {
        { 0, 0, 48, 1, 76 },
        { 100, 20, 168, 2, 216 },
        { 7, 0, 55, 1, 83 },
    };
    const std::string classID = "0123456789ABCDEF0123456789ABCDEF";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.componentBytes) + " + " + std::to_string(c.controllerBytes));
        const QByteArray component(c.componentBytes, 'c');
        const QByteArray controller(c.controllerBytes, 'k');
        const QByteArray file = makeVSTPresetData(classID, component, controller);
        // Fatal, because the integer reads below would run past the end of a shorter file.
        ASSERT_EQ(file.size(), c.fileBytes);
        EXPECT_EQ(file.left(4), QByteArray("VST3"));
        EXPECT_EQ(int32At(file, 4), 1);
        EXPECT_EQ(file.mid(8, 32).toStdString(), classID);
        EXPECT_EQ(int64At(file, 40), c.listOffset);
        EXPECT_EQ(file.mid(48, c.componentBytes), component);
        EXPECT_EQ(file.mid(48 + c.componentBytes, c.controllerBytes), controller);
        const auto list = static_cast<qsizetype>(c.listOffset);
        EXPECT_EQ(file.mid(list, 4), QByteArray("List"));
        ASSERT_EQ(int32At(file, list + 4), c.entries);
        // An entry is a 4-byte id, an 8-byte offset from the start of the file and an 8-byte size,
        // hence the fields at 8, 12 and 20 and the second entry at 28.
        EXPECT_EQ(file.mid(list + 8, 4), QByteArray("Comp"));
        EXPECT_EQ(int64At(file, list + 12), 48);
        EXPECT_EQ(int64At(file, list + 20), c.componentBytes);
        if (c.entries == 2) {
            EXPECT_EQ(file.mid(list + 28, 4), QByteArray("Cont"));
            EXPECT_EQ(int64At(file, list + 32), 48 + c.componentBytes);
            EXPECT_EQ(int64At(file, list + 40), c.controllerBytes);
        }
    }
}

TEST(VST3PresetFile, TheClassFieldIsPaddedWithZeroDigitsOrCut)
{
    // The padding is the character '0', not a zero byte, so the field remains 32 hex digits.
    EXPECT_EQ(makeVSTPresetData(std::string(30, 'A'), "", "").mid(8, 32), QByteArray(30, 'A') + "00");
    EXPECT_EQ(makeVSTPresetData(std::string(32, 'B') + "CCCCCCCC", "", "").mid(8, 32), QByteArray(32, 'B'));
}

TEST(VST3PresetFile, AFixedStateGivesTheseBytes)
{
    const QByteArray file = makeVSTPresetData("ABCDEF0123456789ABCDEF0123456789", "xyz", "kl");
    const QByteArray expected = QByteArray::fromHex(
        "56535433" "01000000" // "VST3", version 1
        "4142434445463031323334353637383941424344454630313233343536373839" // class
        "3500000000000000" // list at 53
        "78797a" "6b6c" // Comp, Cont
        "4c697374" "02000000" // "List", 2 entries
        "436f6d70" "3000000000000000" "0300000000000000" // Comp at 48, 3 bytes
        "436f6e74" "3300000000000000" "0200000000000000"); // Cont at 51, 2 bytes
    EXPECT_EQ(file.toHex(), expected.toHex());
}
