/*
 * Checks that property lists survive writing and reading in XML and binary form, and that bad
 * input ends in a PropertyListError. One sample dictionary serves as the common reference: it is
 * compared with a fixed sample of each form, written out again, and used as the good list that the
 * last test damages. Round trips check the writer and reader against each other, while the fixed
 * samples check each alone.
 */
#include "hosting/audiounit/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A dictionary with every kind of value, as a unit's full state may hold.
PropertyList::Dictionary sampleDictionary()
{
    // Twenty bytes are more than the 14 that a binary marker's low four bits can count, so the
    // length needs an integer of its own.
    QByteArray bytes;
    for (int i = 0; i < 20; ++i)
        bytes.append(static_cast<char>(i));
    // The values need different encodings: 2^40 does not fit 32 bits, -3 needs a sign, and the ö
    // and € take the string beyond ASCII. The date counts seconds from 2001-01-01 UTC: 7076 days
    // and 8.5 hours make 611397000.
    return {
        { "big", int64_t { 1 } << 40 },
        { "data", bytes },
        { "gain", 0.5 },
        { "list", PropertyList::Array { 1, "zwölf €", PropertyList::Array {}, PropertyList::Dictionary {} } },
        { "name", "Bright" },
        { "neg", -3 },
        { "off", false },
        { "on", true },
        { "type", 0x61756678 },
        // 2020-05-17 08:30:00 UTC
        { "when", PropertyList::Date { 611397000 } },
    };
}

// The same dictionary as written by another property list implementation.
const char* const foreignBinaryHex
    = "62706c6973743030da0102030405060708090a0b0c0d0e131415161718536269675464617461546761696e546c697374546e616d6553"
      "6e6567536f6666526f6e5474797065547768656e1300000100000000004f1014000102030405060708090a0b0c0d0e0f10111213233f"
      "e0000000000000a40f101112100167007a007700f6006c0066002020aca0d05642726967687413fffffffffffffffd0809126175667833"
      "41c23896c4000000081d21262b3035393d40454a536a73787a898a8b929b9c9da200000000000001010000000000000019000000000000"
      "000000000000000000ab";

// The writer's output is compared with this text character by character, so its tabs, key order
// and closing line break count. It must change together with sampleDictionary and the binary
// sample.
const char* const foreignXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>big</key>
	<integer>1099511627776</integer>
	<key>data</key>
	<data>
	AAECAwQFBgcICQoLDA0ODxAREhM=
	</data>
	<key>gain</key>
	<real>0.5</real>
	<key>list</key>
	<array>
		<integer>1</integer>
		<string>zwölf €</string>
		<array/>
		<dict/>
	</array>
	<key>name</key>
	<string>Bright</string>
	<key>neg</key>
	<integer>-3</integer>
	<key>off</key>
	<false/>
	<key>on</key>
	<true/>
	<key>type</key>
	<integer>1635083896</integer>
	<key>when</key>
	<date>2020-05-17T08:30:00Z</date>
</dict>
</plist>
)";

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

} // namespace

TEST(PropertyList, ReadsWhatAnotherImplementationWroteInBothForms)
{
    EXPECT_EQ(propertyListFromData(fromHex(foreignBinaryHex)), PropertyList(sampleDictionary()));
    EXPECT_EQ(propertyListFromData(QByteArray(foreignXML)), PropertyList(sampleDictionary()));
}

// Exact bytes are compared because a round trip would also pass if the writer and reader shared
// one mistake.
TEST(PropertyList, WritesTheLayoutOtherReadersExpect)
{
    // Object order, marker bytes, offset table and trailer of a small list.
    EXPECT_EQ(propertyListData(PropertyList::Dictionary { { "a", true } }, PropertyListFormat::binary).toHex(),
        QByteArray("62706c6973743030d10102516109080b0d000000000000010100000000000000030000000000000000000000000000000e"));
    EXPECT_EQ(propertyListData(sampleDictionary(), PropertyListFormat::xml).toStdString(), std::string(foreignXML));
}

TEST(PropertyList, RoundTripsEveryKindOfValueInBothForms)
{
    // 300 distinct numbers make more than 256 objects, so references in the binary form no longer
    // fit one byte.
    PropertyList::Array many;
    for (int i = 0; i < 300; ++i)
        many.emplace_back(i * 1000);
    PropertyList::Dictionary manyKeys;
    for (int i = 0; i < 20; ++i)
        manyKeys.emplace("key " + std::to_string(i), std::string(static_cast<size_t>(i) * 20, 'x'));
    // Chosen at the edges: both ends of int64_t, the smallest positive double, a fraction that
    // needs all its digits, and 70000 bytes, a length beyond 16 bits. A raw \r\n would come back
    // from an XML parser as a plain \n, so the carriage return must be escaped to survive.
    const std::vector<PropertyList> values {
        sampleDictionary(),
        PropertyList::Dictionary {},
        PropertyList::Array {},
        many,
        manyKeys,
        PropertyList::Dictionary { { "min", std::numeric_limits<int64_t>::min() }, { "max", std::numeric_limits<int64_t>::max() },
            { "tiny", 5e-324 }, { "third", 1.0 / 3 }, { "infinite", -std::numeric_limits<double>::infinity() } },
        PropertyList::Dictionary { { "a&b <c> \"d\"", "line\r\nbreak\ttab & <tag>" }, { "", "" }, { "emoji", "🐚" } },
        PropertyList::Dictionary { { "big data", QByteArray(70000, 'z') } },
    };
    for (const PropertyList& value : values) {
        for (const PropertyListFormat format : { PropertyListFormat::xml, PropertyListFormat::binary }) {
            const QByteArray data = propertyListData(value, format);
            // The reader is not told the form, so the leading bytes must tell the two apart.
            EXPECT_EQ(data.startsWith("bplist00"), format == PropertyListFormat::binary);
            EXPECT_EQ(propertyListFromData(data), value) << data.left(400).toStdString();
        }
    }
}

TEST(PropertyList, NotANumberSurvivesBothForms)
{
    for (const PropertyListFormat format : { PropertyListFormat::xml, PropertyListFormat::binary }) {
        // NaN is unequal even to itself, so it cannot join the round-trip list, which compares
        // with ==.
        const PropertyList read = propertyListFromData(
            propertyListData(PropertyList::Array { std::numeric_limits<double>::quiet_NaN() }, format));
        const double* value = read.as<PropertyList::Array>()->at(0).as<double>();
        ASSERT_TRUE(value);
        EXPECT_TRUE(std::isnan(*value));
    }
}

TEST(PropertyList, RefusesTextThatCannotBeWritten)
{
    // 0xFF and 0xFE never occur in UTF-8, and XML 1.0 has no place for the characters 7 and 0. The
    // explicit length keeps the text behind the NUL, where a plain literal would end.
    const std::vector<std::string> texts { std::string("\xff\xfe"), std::string("bell\x07"), std::string("nul\0x", 5) };
    for (const std::string& text : texts) {
        EXPECT_THROW(propertyListData(PropertyList::Dictionary { { "k", text } }, PropertyListFormat::xml), PropertyListError);
        EXPECT_THROW(propertyListData(PropertyList::Dictionary { { text, 1 } }, PropertyListFormat::xml), PropertyListError);
    }
    // The binary form carries control characters, not broken UTF-8.
    EXPECT_NO_THROW(propertyListData(PropertyList::Dictionary { { "k", "bell\x07" } }, PropertyListFormat::binary));
    EXPECT_THROW(propertyListData(PropertyList::Dictionary { { "k", std::string("\xc3") } }, PropertyListFormat::binary),
        PropertyListError);
}

TEST(PropertyList, RefusesMalformedXML)
{
    // The entries fail in different ways, such as a key without a value, a value without a key, a
    // number past int64_t, content of the wrong kind, or a second root value.
    const std::vector<const char*> documents {
        "",
        "not xml at all",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><integer>1</integer></dict></plist>",
        "<plist><dict><key>a</key><integer>1</integer></plist>",
        "<plist><integer>twelve</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><real>fast</real></plist>",
        "<plist><data>!!!</data></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><set/></plist>",
        "<plist><integer>1</integer><integer>2</integer></plist>",
        "<plist><array><integer>1</integer></array>trailing<",
    };
    for (const char* document : documents)
        EXPECT_THROW(propertyListFromData(QByteArray(document)), PropertyListError) << document;
}

TEST(PropertyList, BoundsWhatUntrustedInputMayMake)
{
    // Nesting deeper than any state needs.
    QByteArray deep = "<plist>";
    for (int i = 0; i < 10000; ++i)
        deep += "<array>";
    EXPECT_THROW(propertyListFromData(deep), PropertyListError);

    // Binary: an array that contains itself.
    EXPECT_THROW(propertyListFromData(fromHex("62706c6973743030a10008"
                                              "000000000000010100000000000000010000000000000000000000000000000a")),
        PropertyListError);

    // Binary: 64 arrays, each holding the next twice: 2^64 values if expanded.
    QByteArray bomb("bplist00");
    // Offsets are noted while the objects are written, since the table after them must list where
    // each begins. Object i starts at 8 + 3i, so the last lies at 200 and one byte per offset is
    // enough.
    std::vector<int> offsets;
    for (int i = 0; i < 64; ++i) {
        offsets.push_back(static_cast<int>(bomb.size()));
        // 0xA2 marks an array of two; both references name the next object, so each level doubles
        // the count while adding three bytes.
        bomb.append(static_cast<char>(0xA2));
        bomb.append(static_cast<char>(i + 1));
        bomb.append(static_cast<char>(i + 1));
    }
    offsets.push_back(static_cast<int>(bomb.size()));
    bomb.append(static_cast<char>(0x09));
    const auto table = static_cast<int>(bomb.size());
    for (const int offset : offsets)
        bomb.append(static_cast<char>(offset));
    // The trailer: six zero bytes, then one byte each for the offset and reference sizes, and
    // three eight-byte big-endian numbers: 65 objects (0x41), top object 0, and the table's
    // offset, 201.
    bomb.append(6, '\0');
    bomb.append(char { 1 });
    bomb.append(char { 1 });
    bomb.append(QByteArray::fromHex("0000000000000041"));
    bomb.append(QByteArray(8, '\0'));
    bomb.append(QByteArray::fromHex("00000000000000") + char(table));
    EXPECT_THROW(propertyListFromData(bomb), PropertyListError);
}

TEST(PropertyList, RefusesMalformedBinaryLists)
{
    const QByteArray good = propertyListData(sampleDictionary(), PropertyListFormat::binary);
    // Every truncation of a good list is refused or read; none crashes.
    for (qsizetype length = 0; length < good.size(); ++length) {
        try {
            propertyListFromData(good.left(length));
        } catch (const PropertyListError&) {
        }
    }
    // Every single corrupted byte is refused or read; none crashes.
    for (qsizetype i = 8; i < good.size(); ++i) {
        for (const char flip : { '\xff', '\x00', '\x0f', '\x80' }) {
            QByteArray corrupted = good;
            corrupted[i] = static_cast<char>(corrupted[i] ^ flip);
            try {
                propertyListFromData(corrupted);
            } catch (const PropertyListError&) {
            }
        }
    }
    const std::vector<const char*> lists {
        // A reference to an object that does not exist.
        "62706c6973743030a10508000000000000010100000000000000010000000000000000000000000000000a",
        // A dictionary key that is not text.
        "62706c6973743030d101020909080b0c000000000000010100000000000000030000000000000000000000000000000d",
        // A trailer whose offset table lies beyond the file.
        "62706c6973743030090800000000000001010000000000000001000000000000000000000000000000ff",
        // A null object.
        "62706c697374303000080000000000000101000000000000000100000000000000000000000000000009",
    };
    for (const char* hex : lists)
        EXPECT_THROW(propertyListFromData(fromHex(hex)), PropertyListError) << hex;
}
