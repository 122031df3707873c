#pragma once

// Builds VST3 folder trees in a temporary folder: bundles with a binary header of
// a chosen machine, or none, an optional moduleinfo.json, links and nesting.

#include "catalogue/PluginRecord.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vst3tree {

// e_machine values.
constexpr uint16_t x86_64 = 62;
constexpr uint16_t aarch64 = 183;
constexpr uint16_t i386 = 3;

// The 64-byte header of an ELF shared object; the rest of a binary is never read.
inline QByteArray elfHeader(uint16_t machine, unsigned char elfClass = 2, unsigned char byteOrder = 1)
{
    QByteArray header(64, '\0');
    header[0] = '\x7f';
    header[1] = 'E';
    header[2] = 'L';
    header[3] = 'F';
    header[4] = static_cast<char>(elfClass);
    header[5] = static_cast<char>(byteOrder);
    header[6] = 1; // version
    header[16] = 3; // shared object
    const bool little = byteOrder == 1;
    header[18] = static_cast<char>(little ? machine & 0xff : machine >> 8);
    header[19] = static_cast<char>(little ? machine >> 8 : machine & 0xff);
    return header;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A bundle at `path` (NAME.vst3) with `binary` as Contents/x86_64-linux/NAME.so
// (none when absent) and `moduleInfo` as its moduleinfo.json (none when absent).
inline void makeBundle(const QString& path, std::optional<QByteArray> binary = elfHeader(x86_64),
    std::optional<QByteArray> moduleInfo = std::nullopt)
{
    ASSERT_TRUE(QDir().mkpath(path));
    const QString name = QFileInfo(path).completeBaseName();
    if (binary) {
        ASSERT_NO_FATAL_FAILURE(writeFile(path + "/Contents/x86_64-linux/" + name + ".so", *binary));
    }
    if (moduleInfo) {
        ASSERT_NO_FATAL_FAILURE(writeFile(path + "/Contents/Resources/moduleinfo.json", *moduleInfo));
    }
}

inline void makeLink(const QString& target, const QString& link)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// A moduleinfo.json with the factory's vendor and one "Audio Module Class" per
// sub-category list, such as R"(["Fx", "Delay"])".
inline QByteArray moduleInfo(const std::string& vendor, std::initializer_list<const char*> subCategoryLists)
{
    std::string classes;
    for (const char* list : subCategoryLists) {
        if (!classes.empty())
            classes += ",";
        classes += R"({"CID": "0123456789ABCDEF0123456789ABCDEF", "Category": "Audio Module Class", "Name": "X", "Sub Categories": )"
            + std::string(list) + "}";
    }
    return QByteArray::fromStdString(R"({"Name": "X", "Factory Info": {"Vendor": ")" + vendor + R"(", "Flags": {}}, "Classes": [)"
        + classes + "]}");
}

// The resolved path of a test location as the records hold it.
inline std::string resolved(const QString& path)
{
    return QFileInfo(path).canonicalFilePath().toStdString();
}

} // namespace vst3tree
