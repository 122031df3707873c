/*
 * Picks the binary or XML coder for a property list: by the requested format when writing, by the
 * leading bytes when reading.
 */
#include "hosting/audiounit/PropertyList.h"

#include "hosting/audiounit/PropertyListCoding.h"

QByteArray propertyListData(const PropertyList& value, PropertyListFormat format)
{
    return format == PropertyListFormat::binary ? propertyListBinaryData(value) : propertyListXMLData(value);
}

PropertyList propertyListFromData(const QByteArray& data)
{
    if (data.startsWith("bplist00"))
        return propertyListFromBinaryData(data);
    return propertyListFromXMLData(data);
}
