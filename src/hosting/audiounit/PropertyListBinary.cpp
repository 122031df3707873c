// The binary form of property lists ("bplist00"): writing and reading.
//
// Layout: the 8-byte header, the objects, a table of object offsets, and a
// 32-byte trailer (offset size, reference size, object count, top object and
// table offset). Numbers are big-endian. An object starts with a marker byte
// whose high nibble is its type and whose low nibble is a size or count; a count
// of 15 or more is written as nibble 15 followed by an integer object.

#include "hosting/audiounit/PropertyList.h"
#include "hosting/audiounit/PropertyListCoding.h"

#include <QString>

#include <bit>
#include <cstring>
#include <limits>

namespace {

// Six zero bytes, two one-byte sizes and three 8-byte numbers: 6 + 2 + 24 = 32.
constexpr int trailerSize = 32;
constexpr int headerSize = 8;

// Gives 1, 2, 4 or 8, since an integer marker stores the width as a power of two: 300 takes 2
// bytes and 70000 takes 4.
int bytesFor(uint64_t value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFF)
        return 4;
    return 8;
}

// Keeps the low `bytes` bytes, highest first: 300 in two bytes becomes 01 2C.
void appendBigEndian(QByteArray& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The cast matters where char is signed: there, bytes from 0x80 on would compare as negative.
bool isASCII(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Flattens the value tree depth first into objects_, where an object's index is also its reference
// number, then joins the objects and appends the offset table and trailer. Use a writer for one
// write: objects_ is not cleared.
class BinaryWriter {
public:
    QByteArray write(const PropertyList& value)
    {
        // The count has to come first because containers write references while objects are still
        // being added, so their width must be settled. References run from 0 to count - 1, so the
        // width for count is always enough.
        const uint64_t count = countObjects(value);
        referenceSize_ = bytesFor(count);
        objects_.reserve(static_cast<size_t>(count));
        // The root is added first and so gets index 0, which the trailer names as the top object.
        add(value);

        QByteArray out("bplist00");
        std::vector<uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const QByteArray& object : objects_) {
            // Offsets count from the start of the file, so the first object is at 8, just after
            // the header.
            offsets.push_back(static_cast<uint64_t>(out.size()));
            out += object;
        }
        const auto tableOffset = static_cast<uint64_t>(out.size());
        // The table lies after all objects, so a width that holds its offset holds each object's
        // offset too.
        const int offsetSize = bytesFor(tableOffset);
        for (const uint64_t offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        // Padding that puts the two sizes at trailer bytes 6 and 7, where BinaryReader::read()
        // looks for them.
        out.append(6, '\0');
        out.append(static_cast<char>(offsetSize));
        out.append(static_cast<char>(referenceSize_));
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    // Must count just what add() creates, one object per value and one per key, without sharing
    // equal ones. {a: 1, b: 2} gives 1 + 2 * (1 + 1) = 5.
    static uint64_t countObjects(const PropertyList& value)
    {
        uint64_t count = 1;
        if (const auto* array = value.as<PropertyList::Array>()) {
            for (const PropertyList& item : *array)
                count += countObjects(item);
        } else if (const auto* dictionary = value.as<PropertyList::Dictionary>()) {
            for (const auto& entry : *dictionary)
                count += 1 + countObjects(entry.second);
        }
        return count;
    }

    // With type 5, a count of 14 gives the single byte 5E, while 300 gives 5F 11 01 2C: nibble 15,
    // then a two-byte integer.
    static void appendMarker(QByteArray& out, uint8_t type, uint64_t count)
    {
        if (count < 15) {
            out.append(static_cast<char>((type << 4) | count));
            return;
        }
        out.append(static_cast<char>((type << 4) | 0xF));
        const int bytes = bytesFor(count);
        // The low nibble is the base-2 logarithm of the width, so 1, 2, 4 and 8 bytes become 0, 1,
        // 2 and 3.
        out.append(static_cast<char>(0x10 | std::countr_zero(static_cast<unsigned>(bytes))));
        appendBigEndian(out, count, bytes);
    }

    // Claims the next index with an empty object, to be filled later. This lets a container have
    // its number before those of its children.
    uint64_t reserve()
    {
        objects_.emplace_back();
        return objects_.size() - 1;
    }

    uint64_t addText(const std::string& text)
    {
        const uint64_t index = reserve();
        QByteArray& out = objects_[index];
        // ASCII text takes one byte per character; any other text is stored as UTF-16.
        if (isASCII(text)) {
            appendMarker(out, 0x5, text.size());
            out.append(text.data(), static_cast<qsizetype>(text.size()));
            return index;
        }
        const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // Decoding replaces malformed bytes, so encoding the result again no longer gives the
        // original bytes.
        if (decoded.toUtf8() != QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())))
            throw PropertyListError("A text of the property list is not valid UTF-8.");
        // The count is of UTF-16 units, not bytes or characters: "é" is written as 61 00 E9, and a
        // character beyond U+FFFF counts as two.
        appendMarker(out, 0x6, static_cast<uint64_t>(decoded.size()));
        for (const QChar unit : decoded)
            appendBigEndian(out, unit.unicode(), 2);
        return index;
    }

    // Returns the index of the value's own object. Children are added before the container's bytes
    // are written, because those bytes consist of the children's indices.
    uint64_t add(const PropertyList& value)
    {
        if (const auto* text = value.as<std::string>())
            return addText(*text);
        const uint64_t index = reserve();
        if (const auto* array = value.as<PropertyList::Array>()) {
            std::vector<uint64_t> references;
            for (const PropertyList& item : *array)
                references.push_back(add(item));
            // The container is looked up by index again here rather than through a reference held
            // across add(), which appends to objects_.
            appendMarker(objects_[index], 0xA, references.size());
            for (const uint64_t reference : references)
                appendBigEndian(objects_[index], reference, referenceSize_);
        } else if (const auto* dictionary = value.as<PropertyList::Dictionary>()) {
            std::vector<uint64_t> keys;
            std::vector<uint64_t> values;
            for (const auto& [key, item] : *dictionary) {
                keys.push_back(addText(key));
                values.push_back(add(item));
            }
            // All key references come before all value references. For {a: 1, b: 2} as the root,
            // the keys are objects 1 and 3 and the values 2 and 4, which gives D2 01 03 02 04.
            appendMarker(objects_[index], 0xD, keys.size());
            for (const uint64_t reference : keys)
                appendBigEndian(objects_[index], reference, referenceSize_);
            for (const uint64_t reference : values)
                appendBigEndian(objects_[index], reference, referenceSize_);
        } else {
            writeScalar(objects_[index], value);
        }
        return index;
    }

    static void writeScalar(QByteArray& out, const PropertyList& value)
    {
        if (const auto* flag = value.as<bool>()) {
            out.append(static_cast<char>(*flag ? 0x09 : 0x08));
        } else if (const auto* integer = value.as<int64_t>()) {
            // Negative numbers take all eight bytes, in two's complement.
            const int bytes = *integer < 0 ? 8 : bytesFor(static_cast<uint64_t>(*integer));
            // 200 is written as 10 C8. One, two and four byte integers are read back as unsigned,
            // so the high bit of C8 does no harm.
            out.append(static_cast<char>(0x10 | std::countr_zero(static_cast<unsigned>(bytes))));
            appendBigEndian(out, static_cast<uint64_t>(*integer), bytes);
        } else if (const auto* real = value.as<double>()) {
            out.append(static_cast<char>(0x23));
            // The bit pattern is copied as it is, so infinities and NaN need no special form.
            appendBigEndian(out, std::bit_cast<uint64_t>(*real), 8);
        } else if (const auto* date = value.as<PropertyList::Date>()) {
            out.append(static_cast<char>(0x33));
            appendBigEndian(out, std::bit_cast<uint64_t>(date->secondsSince2001), 8);
        } else if (const auto* bytes = value.as<QByteArray>()) {
            appendMarker(out, 0x4, static_cast<uint64_t>(bytes->size()));
            out += *bytes;
        }
    }

    int referenceSize_ = 1;
    std::vector<QByteArray> objects_;
};

// Starts at the trailer, finds the top object through the offset table and follows references
// recursively. Sizes, offsets and references from the file are checked before they are used, and
// failure is a PropertyListError.
class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& data)
        : data_(reinterpret_cast<const uint8_t*>(data.constData()))
        , size_(static_cast<uint64_t>(data.size()))
        // Shared objects may make a list larger than its file; not without bound.
        , byteBudget_(16 * size_ + (uint64_t { 1 } << 20))
    {
    }

    PropertyList read()
    {
        // Also keeps size_ - trailerSize, used here and in need(), from wrapping below zero.
        if (size_ < headerSize + trailerSize)
            fail("too short");
        const uint64_t trailer = size_ - trailerSize;
        offsetSize_ = data_[trailer + 6];
        referenceSize_ = data_[trailer + 7];
        objectCount_ = readNumber(trailer + 8, 8);
        const uint64_t top = readNumber(trailer + 16, 8);
        tableOffset_ = readNumber(trailer + 24, 8);
        // The sizes must be checked before the next test divides by offsetSize_. Eight bytes is
        // also the most that readNumber() can hold in its result.
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            fail("bad sizes in the trailer");
        // Dividing the room for the table avoids a product that could overflow. With the table at
        // 100, the trailer at 110 and two-byte offsets, at most 5 objects are accepted.
        if (objectCount_ < 1 || top >= objectCount_ || tableOffset_ < headerSize || tableOffset_ > trailer
            || objectCount_ > (trailer - tableOffset_) / offsetSize_)
            fail("bad object table");
        // The check above has bounded the object count by the file's size, so this allocation is
        // bounded too.
        onPath_.assign(static_cast<size_t>(objectCount_), false);
        return readObject(top, 0);
    }

private:
    [[noreturn]] static void fail(const std::string& why)
    {
        throw PropertyListError("The binary property list cannot be read: " + why + ".");
    }

    uint64_t readNumber(uint64_t position, uint64_t bytes) const
    {
        // Compares with the bytes left, since position + bytes could wrap around for a huge
        // position.
        if (position > size_ || bytes > size_ - position)
            fail("a number beyond the end");
        uint64_t value = 0;
        for (uint64_t i = 0; i < bytes; ++i)
            value = (value << 8) | data_[position + i];
        return value;
    }

    // Checks that `bytes` bytes from `position` lie before the trailer.
    void need(uint64_t position, uint64_t bytes) const
    {
        const uint64_t end = size_ - trailerSize;
        if (position > end || bytes > end - position)
            fail("an object beyond the end");
    }

    // Returns a count below 15 straight from the nibble. For nibble 15 it reads the integer object
    // that follows and moves position past it, to the content: 11 01 2C gives 300.
    uint64_t readCount(uint8_t nibble, uint64_t& position) const
    {
        if (nibble != 0xF)
            return nibble;
        need(position, 1);
        const uint8_t marker = data_[position++];
        // Accepts just an integer marker of 1, 2, 4 or 8 bytes.
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            fail("a bad count");
        const uint64_t bytes = uint64_t { 1 } << (marker & 0x0F);
        // readNumber() alone would allow a read that runs into the trailer.
        need(position, bytes);
        const uint64_t count = readNumber(position, bytes);
        position += bytes;
        return count;
    }

    // Charged each time content is copied out, so a text referenced ten times costs ten times its
    // stored size.
    void spend(uint64_t bytes)
    {
        if (bytes > byteBudget_)
            fail("more content than the file can hold");
        byteBudget_ -= bytes;
    }

    // The index returned is valid for both onPath_ and the offset table.
    uint64_t reference(uint64_t position) const
    {
        const uint64_t index = readNumber(position, referenceSize_);
        if (index >= objectCount_)
            fail("a reference to no object");
        return index;
    }

    // Builds the value anew for each reference to it; nothing is cached. The depth, cycle and
    // count checks come before any byte of the object is read.
    PropertyList readObject(uint64_t index, int depth)
    {
        if (depth > propertyListMaximumDepth)
            fail("objects nested too deeply");
        // Set while a container's children are being read, so meeting it again here means a cycle.
        if (onPath_[index])
            fail("an object that contains itself");
        // Dictionary keys and repeated visits to a shared object count as well: a dictionary of
        // three plain entries takes 7.
        if (++values_ > propertyListMaximumValues)
            fail("too many values");
        // index is below objectCount_, so the entry lies inside the table that read() checked.
        uint64_t position = readNumber(tableOffset_ + index * offsetSize_, offsetSize_);
        if (position < headerSize)
            fail("an object inside the header");
        need(position, 1);
        const uint8_t marker = data_[position++];
        const uint8_t nibble = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (nibble == 0x8 || nibble == 0x9)
                return nibble == 0x9;
            fail("an unsupported object");
        case 0x1: {
            if (nibble > 4)
                fail("a bad integer");
            // Nibbles 0 to 4 stand for 1, 2, 4, 8 and 16 bytes.
            const uint64_t bytes = uint64_t { 1 } << nibble;
            need(position, bytes);
            if (bytes == 16) {
                // 128-bit integers hold values beyond 63 bits; those that fit are kept.
                if (readNumber(position, 8) != 0)
                    fail("an integer beyond 64 bits");
                position += 8;
            }
            // For a 16-byte integer, position is now past the high half, which was zero, and the
            // low half is read.
            const uint64_t value = readNumber(position, std::min<uint64_t>(bytes, 8));
            // From 2^63 on, the cast below would turn a positive 128-bit integer negative.
            if (bytes == 16 && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                fail("an integer beyond 64 bits");
            // Eight bytes are two's complement, so eight FF bytes give -1, while a single FF gives
            // 255.
            return static_cast<int64_t>(value);
        }
        case 0x2:
        case 0x3: {
            const bool isDate = (marker >> 4) == 0x3;
            double value = 0;
            // Reals may be 4 or 8 bytes, the shorter widened to double; dates must have 8.
            if (nibble == 3) {
                need(position, 8);
                value = std::bit_cast<double>(readNumber(position, 8));
            } else if (nibble == 2 && !isDate) {
                need(position, 4);
                value = static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(readNumber(position, 4))));
            } else {
                fail("a bad real");
            }
            if (isDate)
                return PropertyList::Date { value };
            return value;
        }
        case 0x4: {
            const uint64_t count = readCount(nibble, position);
            need(position, count);
            spend(count);
            return QByteArray(reinterpret_cast<const char*>(data_ + position), static_cast<qsizetype>(count));
        }
        case 0x5: {
            const uint64_t count = readCount(nibble, position);
            need(position, count);
            spend(count);
            return QString::fromLatin1(reinterpret_cast<const char*>(data_ + position), static_cast<qsizetype>(count))
                .toStdString();
        }
        case 0x6: {
            const uint64_t count = readCount(nibble, position);
            // Tested before doubling, so that 2 * count cannot overflow.
            if (count > size_)
                fail("an object beyond the end");
            need(position, 2 * count);
            spend(2 * count);
            QString text(static_cast<qsizetype>(count), Qt::Uninitialized);
            for (uint64_t i = 0; i < count; ++i)
                text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(readNumber(position + 2 * i, 2)));
            return text.toStdString();
        }
        case 0xA:
        case 0xD: {
            const uint64_t count = readCount(nibble, position);
            return readContainer(index, marker >> 4 == 0xD, count, position, depth);
        }
        default:
            fail("an unsupported object");
        }
    }

    PropertyList readContainer(uint64_t index, bool isDictionary, uint64_t count, uint64_t position, int depth)
    {
        // The doubling may wrap for a huge count, but the next line refuses any count above the
        // file's size.
        const uint64_t references = isDictionary ? 2 * count : count;
        if (count > size_ || references > size_ / referenceSize_)
            fail("an object beyond the end");
        // The product cannot overflow after the division above, so need() sees the true length.
        need(position, references * referenceSize_);
        onPath_[index] = true;
        PropertyList result;
        if (isDictionary) {
            PropertyList::Dictionary dictionary;
            for (uint64_t i = 0; i < count; ++i) {
                // Keys fill the first count references and values the next count: with two
                // entries, key 0 goes with reference 2 and key 1 with reference 3.
                const PropertyList key = readObject(reference(position + i * referenceSize_), depth + 1);
                const auto* text = key.as<std::string>();
                if (!text)
                    fail("a dictionary key that is not text");
                // A repeated key keeps its last value.
                dictionary.insert_or_assign(*text, readObject(reference(position + (count + i) * referenceSize_), depth + 1));
            }
            result = std::move(dictionary);
        } else {
            PropertyList::Array array;
            array.reserve(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count; ++i)
                array.push_back(readObject(reference(position + i * referenceSize_), depth + 1));
            result = std::move(array);
        }
        // Cleared so that the same container may appear again elsewhere; sharing is allowed,
        // containing itself is not.
        onPath_[index] = false;
        return result;
    }

    // Points into the caller's bytes, which must outlive the reader. Texts and data in the result
    // are copies.
    const uint8_t* data_;
    uint64_t size_;
    // What spend() may still hand out. A file of 1000 bytes starts with 16000 + 1048576 = 1064576.
    uint64_t byteBudget_;
    uint64_t offsetSize_ = 0;
    uint64_t referenceSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t tableOffset_ = 0;
    int64_t values_ = 0;
    std::vector<bool> onPath_;
};

} // namespace

QByteArray propertyListBinaryData(const PropertyList& value)
{
    return BinaryWriter().write(value);
}

PropertyList propertyListFromBinaryData(const QByteArray& data)
{
    return BinaryReader(data).read();
}
