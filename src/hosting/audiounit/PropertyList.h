#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// One value of a property list: a Boolean, an integer, a real number, UTF-8
// text, bytes, a date, or an array or dictionary (text keys) of further values.
// Audio Units give and take their full state as a dictionary of these, and
// .aupreset files are such a dictionary written as XML.
class PropertyList {
public:
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;
    // Seconds since 1 January 2001 00:00 UTC.
    struct Date {
        double secondsSince2001 = 0;
        bool operator==(const Date&) const = default;
    };
    using Value = std::variant<bool, int64_t, double, std::string, QByteArray, Date, Array, Dictionary>;

    PropertyList() = default;
    PropertyList(bool value) : value_(value) { }
    PropertyList(int64_t value) : value_(value) { }
    PropertyList(int value) : value_(int64_t { value }) { }
    PropertyList(uint32_t value) : value_(int64_t { value }) { }
    PropertyList(double value) : value_(value) { }
    PropertyList(std::string value) : value_(std::move(value)) { }
    PropertyList(const char* value) : value_(std::string(value)) { }
    PropertyList(QByteArray value) : value_(std::move(value)) { }
    PropertyList(Date value) : value_(value) { }
    PropertyList(Array value) : value_(std::move(value)) { }
    PropertyList(Dictionary value) : value_(std::move(value)) { }

    const Value& value() const { return value_; }

    // The value when it is of that type, else null.
    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value_);
    }

    bool operator==(const PropertyList&) const = default;

private:
    Value value_ = Dictionary {};
};

enum class PropertyListFormat {
    // Text: "<?xml …?>", the plist document type and <plist version="1.0">.
    xml,
    // "bplist00": objects, an offset table and a 32-byte trailer.
    binary,
};

// Why bytes could not be read as a property list, or a value could not be
// written as one.
class PropertyListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value as a property list file in that format. Fails with PropertyListError
// when a text is not valid UTF-8 or, in XML, holds a character that XML 1.0
// cannot carry. Any thread.
QByteArray propertyListData(const PropertyList& value, PropertyListFormat format);

// Reads a property list in either format (binary when the bytes start with
// "bplist00", else XML). Input is untrusted: nesting, object references and the
// size of what is read are bounded, and anything malformed fails with
// PropertyListError. Any thread.
PropertyList propertyListFromData(const QByteArray& data);
