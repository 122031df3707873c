// Replays the fuzz target's seed corpus through the reader, so that every run
// of the suite covers the damaged and hostile files the fuzzer starts from.

#include "midi/MIDIFileError.h"
#include "midi/MIDISequence.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(MIDIFileCorpus, EveryFileIsReadOrRefusedWithAnError)
{
    const QDir folder(QStringLiteral(TIDEWHELK_SOURCE_DIR "/fuzz/corpus/midi"));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 20) << "the seed corpus is missing";
    int read = 0;
    int refused = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        try {
            const MIDISequence sequence = MIDISequence::readMIDIFile(data, name);
            EXPECT_FALSE(sequence.notes.empty());
            ++read;
        } catch (const MIDIFileError& error) {
            EXPECT_NE(std::string(error.what()), std::string());
            ++refused;
        }
        // The fuzz target's own checks; a broken promise aborts the test.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
    }
    // The corpus holds both kinds, so both paths are replayed.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}
