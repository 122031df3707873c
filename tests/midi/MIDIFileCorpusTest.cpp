// Replays the fuzz target's seed corpus through the reader, so that every run
// of the suite covers the damaged and hostile files the fuzzer starts from.

#include "midi/MIDIFileError.h"
#include "midi/MIDISequence.h"
#include "support/SeedCorpus.h"

#include <gtest/gtest.h>

TEST(MIDIFileCorpus, EveryFileIsReadOrRefusedWithAnError)
{
    const std::vector<SeedFile> seeds = seedCorpus(QStringLiteral("midi"));
    ASSERT_GE(seeds.size(), 20u) << "the seed corpus is missing";
    int read = 0;
    int refused = 0;
    for (const SeedFile& seed : seeds) {
        SCOPED_TRACE(seed.name.toStdString());
        try {
            const MIDISequence sequence = MIDISequence::readMIDIFile(seed.data, seed.name);
            EXPECT_FALSE(sequence.notes.empty());
            ++read;
        } catch (const MIDIFileError& error) {
            EXPECT_NE(std::string(error.what()), std::string());
            ++refused;
        }
        replayThroughFuzzTarget(seed.data);
    }
    // The corpus holds both kinds, so both paths are replayed.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}
