#pragma once

// The two forms of property list files, for PropertyList.cpp's dispatch.

#include "hosting/audiounit/PropertyList.h"

#include <cstdint>

// Bounds on what a reader makes of untrusted bytes: how deeply values nest, and
// how many values it makes in all (binary lists may share one object many times).
inline constexpr int propertyListMaximumDepth = 256;
inline constexpr int64_t propertyListMaximumValues = int64_t { 1 } << 20;

QByteArray propertyListXMLData(const PropertyList& value);
PropertyList propertyListFromXMLData(const QByteArray& data);
QByteArray propertyListBinaryData(const PropertyList& value);
PropertyList propertyListFromBinaryData(const QByteArray& data);
