#pragma once

// The seed files of a fuzz target (fuzz/corpus/<folder>/), for the tests that
// replay them through the target's own entry point, which the test executable
// links.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

struct SeedFile {
    QString name;
    QByteArray data;
};

// In name order; empty when the folder is missing.
inline std::vector<SeedFile> seedCorpus(const QString& folder)
{
    const QDir directory(QStringLiteral(TIDEWHELK_SOURCE_DIR "/fuzz/corpus/") + folder);
    std::vector<SeedFile> seeds;
    for (const QString& name : directory.entryList(QDir::Files, QDir::Name)) {
        QFile file(directory.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            seeds.push_back({ name, file.readAll() });
    }
    return seeds;
}

// Runs the fuzz target's checks on one input; a broken promise aborts the test.
inline void replayThroughFuzzTarget(const QByteArray& data)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
}
