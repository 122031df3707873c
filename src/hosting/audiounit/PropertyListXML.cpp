// The XML form of property lists: writing and reading.

#include "hosting/audiounit/PropertyList.h"
#include "hosting/audiounit/PropertyListCoding.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A multiple of 4, so each full line holds whole Base64 groups: 68 characters for 51 bytes.
constexpr int64_t base64LineLength = 68;
// 1 January 2001 00:00 UTC in seconds since 1970.
constexpr qint64 referenceDateSince1970 = 978307200;

// Whether XML 1.0 can carry the character (tab, line feed and carriage return,
// and everything from space on except surrogates, U+FFFE and U+FFFF).
bool isXMLCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Walks the value tree and appends to out_, with one writeAlternative() overload for each type a
// PropertyList can hold. Containers call back into writeValue() one level deeper. The depth is
// used for tabs alone.
class XMLWriter {
public:
    QByteArray write(const PropertyList& value)
    {
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n";
        // The root value is not indented under the plist element, so it shares depth 0 with it.
        writeValue(value, 0);
        out_ += "</plist>\n";
        return std::move(out_);
    }

private:
    void indent(int depth) { out_.append(QByteArray(depth, '\t')); }

    // Checks the whole text before appending any of it, then escapes it. Used for keys as well as
    // strings.
    void writeText(const std::string& text)
    {
        const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // Malformed bytes are replaced in decoding, so the text encoded again would differ from
        // the original.
        if (decoded.toUtf8() != QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())))
            throw PropertyListError("A text of the property list is not valid UTF-8.");
        // Goes by whole code points, because a character beyond U+FFFF would appear in the QString
        // as two surrogates, which are refused.
        for (const char32_t c : decoded.toUcs4()) {
            if (!isXMLCharacter(c))
                throw PropertyListError("A text of the property list holds a character that XML cannot carry.");
        }
        // Working on single bytes is sound here: in UTF-8 the bytes of a multi-byte character are
        // all 0x80 or more and cannot match an escaped one.
        for (const char c : text) {
            switch (c) {
            case '&':
                out_ += "&amp;";
                break;
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            case '\r':
                // A reader turns a bare carriage return into a line feed.
                out_ += "&#13;";
                break;
            default:
                out_ += c;
            }
        }
    }

    // Does not escape the content, so pass it text without markup characters, such as numbers and
    // dates.
    void writeElement(const char* name, const QByteArray& content)
    {
        out_ += '<';
        out_ += name;
        out_ += '>';
        out_ += content;
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }

    void writeValue(const PropertyList& value, int depth)
    {
        indent(depth);
        std::visit([this, depth](const auto& v) { writeAlternative(v, depth); }, value.value());
    }

    void writeAlternative(bool v, int) { out_ += v ? "<true/>\n" : "<false/>\n"; }
    void writeAlternative(int64_t v, int) { writeElement("integer", QByteArray::number(static_cast<qlonglong>(v))); }
    void writeAlternative(double v, int)
    {
        // Spelled out in the words that readReal() recognises.
        if (std::isnan(v)) {
            writeElement("real", "nan");
        } else if (std::isinf(v)) {
            writeElement("real", v > 0 ? "+infinity" : "-infinity");
        } else {
            char digits[64];
            // Without a precision, to_chars gives the shortest digits that read back as the same
            // double, such as 0.1. That is at most 24 characters, well within the buffer.
            const auto result = std::to_chars(digits, digits + sizeof digits, v);
            writeElement("real", QByteArray(digits, static_cast<qsizetype>(result.ptr - digits)));
        }
    }
    void writeAlternative(const std::string& v, int)
    {
        out_ += "<string>";
        writeText(v);
        out_ += "</string>\n";
    }
    void writeAlternative(const QByteArray& v, int depth)
    {
        out_ += "<data>\n";
        const QByteArray encoded = v.toBase64();
        // 100 bytes encode to 136 characters and so to two lines. Empty data writes no line at
        // all, and the reader gets empty data back.
        for (qsizetype start = 0; start < encoded.size(); start += base64LineLength) {
            indent(depth);
            out_ += encoded.mid(start, base64LineLength);
            out_ += '\n';
        }
        indent(depth);
        out_ += "</data>\n";
    }
    void writeAlternative(const PropertyList::Date& v, int)
    {
        // The XML date has whole seconds, so fractions are lost. Rounding is downwards before 2001
        // too: -0.5 becomes -1, which is 2000-12-31T23:59:59Z.
        const QDateTime time = QDateTime::fromSecsSinceEpoch(
            referenceDateSince1970 + static_cast<qint64>(std::floor(v.secondsSince2001)), QTimeZone::utc());
        writeElement("date", time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toUtf8());
    }
    void writeAlternative(const PropertyList::Array& v, int depth)
    {
        if (v.empty()) {
            out_ += "<array/>\n";
            return;
        }
        out_ += "<array>\n";
        for (const PropertyList& item : v)
            writeValue(item, depth + 1);
        indent(depth);
        out_ += "</array>\n";
    }
    void writeAlternative(const PropertyList::Dictionary& v, int depth)
    {
        if (v.empty()) {
            out_ += "<dict/>\n";
            return;
        }
        out_ += "<dict>\n";
        // The map is sorted by key, so equal dictionaries give the same text.
        for (const auto& [key, item] : v) {
            indent(depth + 1);
            out_ += "<key>";
            writeText(key);
            out_ += "</key>\n";
            writeValue(item, depth + 1);
        }
        indent(depth);
        out_ += "</dict>\n";
    }

    QByteArray out_;
};

// Reads by recursive descent over one shared stream. Each read method starts on an element's start
// tag and must leave the stream on its end tag, because the loops in the containers look for the
// next sibling from there.
class XMLReader {
public:
    explicit XMLReader(const QByteArray& data) : reader_(data) { }

    PropertyList read()
    {
        if (!reader_.readNextStartElement())
            fail("no element");
        PropertyList result;
        // The plist wrapper is optional: a bare value such as a dict is accepted as the root.
        if (reader_.name() == QLatin1String("plist")) {
            if (!reader_.readNextStartElement())
                fail("an empty plist element");
            result = readValue(0);
            // Moves on to the plist end tag, or finds a second value.
            if (reader_.readNextStartElement())
                fail("more than one value in the plist element");
        } else {
            result = readValue(0);
        }
        // Reads to the end of the document, so that malformed XML after the value is noticed and
        // not just ignored.
        while (!reader_.atEnd())
            reader_.readNext();
        if (reader_.hasError())
            fail(reader_.errorString().toStdString());
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& why)
    {
        // The line number is added for errors of content; an error of the XML itself is reported
        // by the stream's own text.
        const std::string where = reader_.hasError() ? std::string() : " (line " + std::to_string(reader_.lineNumber()) + ")";
        throw PropertyListError("The property list cannot be read: " + why + where + ".");
    }

    // The text of the current leaf element; leaves the reader on its end.
    QString text()
    {
        // A child element inside a leaf is an error, not skipped.
        const QString content = reader_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (reader_.hasError())
            fail(reader_.errorString().toStdString());
        return content;
    }

    // The reader is on a start element; leaves it on the matching end element.
    PropertyList readValue(int depth)
    {
        // The root is at depth 0, so depth 256 is accepted and 257 fails. This also bounds the
        // recursion.
        if (depth > propertyListMaximumDepth)
            fail("values nested too deeply");
        // Keys are read through text() and do not count here, so a dictionary of three plain
        // entries takes 4.
        if (++values_ > propertyListMaximumValues)
            fail("too many values");
        const QStringView name = reader_.name();
        if (name == QLatin1String("dict"))
            return readDictionary(depth);
        if (name == QLatin1String("array")) {
            PropertyList::Array array;
            while (reader_.readNextStartElement())
                array.push_back(readValue(depth + 1));
            // The loop ends in the same way at the end tag and on a stream error, so the error
            // must be asked for.
            checkReader();
            return array;
        }
        // Not trimmed, unlike numbers and dates, since spaces in a string are part of its value.
        if (name == QLatin1String("string"))
            return text().toStdString();
        if (name == QLatin1String("integer"))
            return readInteger(text().trimmed());
        if (name == QLatin1String("real"))
            return readReal(text().trimmed());
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Taken before text() moves the stream on, as name is a view of the reader's current
            // element.
            const bool value = name == QLatin1String("true");
            if (!text().trimmed().isEmpty())
                fail("a Boolean with content");
            return value;
        }
        if (name == QLatin1String("data")) {
            QByteArray encoded = text().toLatin1();
            // Line breaks and indentation must go first, because the strict decoding below fails
            // on any character outside Base64.
            encoded.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail("data that is not Base64");
            return std::move(decoded.decoded);
        }
        if (name == QLatin1String("date")) {
            const QDateTime time = QDateTime::fromString(text().trimmed(), Qt::ISODate);
            if (!time.isValid())
                fail("a date that is not ISO 8601");
            // 2001-01-02T00:00:00Z gives 86400.
            return PropertyList::Date { static_cast<double>(time.toSecsSinceEpoch() - referenceDateSince1970) };
        }
        fail("an unknown element <" + name.toString().toStdString() + ">");
    }

    // Takes keys and values in strict pairs. An empty element gives an empty dictionary.
    PropertyList readDictionary(int depth)
    {
        PropertyList::Dictionary dictionary;
        while (reader_.readNextStartElement()) {
            if (reader_.name() != QLatin1String("key"))
                fail("a dictionary value without its key");
            std::string key = text().toStdString();
            if (!reader_.readNextStartElement())
                fail("a dictionary key without its value");
            // A repeated key keeps its last value.
            dictionary.insert_or_assign(std::move(key), readValue(depth + 1));
        }
        checkReader();
        return dictionary;
    }

    // Takes decimal, or hexadecimal after 0x: "0x10" gives 16. Empty text and values beyond the
    // signed 64-bit range fail, so 9223372036854775808 is refused.
    PropertyList readInteger(const QString& digits)
    {
        bool ok = false;
        qlonglong value = 0;
        if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X")))
            value = digits.mid(2).toLongLong(&ok, 16);
        else
            value = digits.toLongLong(&ok, 10);
        if (!ok)
            fail("an integer that is not a 64-bit number");
        return int64_t { value };
    }

    // Accepts the words for infinity and NaN in any letter case, and more spellings than the
    // writer uses.
    PropertyList readReal(const QString& digits)
    {
        const QString lower = digits.toLower();
        if (lower == QLatin1String("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        if (lower == QLatin1String("+infinity") || lower == QLatin1String("infinity") || lower == QLatin1String("inf")
            || lower == QLatin1String("+inf"))
            return std::numeric_limits<double>::infinity();
        if (lower == QLatin1String("-infinity") || lower == QLatin1String("-inf"))
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double value = digits.toDouble(&ok);
        if (!ok)
            fail("a real that is not a number");
        return value;
    }

    // Call after a loop over readNextStartElement(), whose false result may mean an error and not
    // the end of the element.
    void checkReader()
    {
        if (reader_.hasError())
            fail(reader_.errorString().toStdString());
    }

    QXmlStreamReader reader_;
    int64_t values_ = 0;
};

} // namespace

QByteArray propertyListXMLData(const PropertyList& value)
{
    return XMLWriter().write(value);
}

PropertyList propertyListFromXMLData(const QByteArray& data)
{
    return XMLReader(data).read();
}
