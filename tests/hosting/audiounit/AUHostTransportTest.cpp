/*
 * Checks what a host transport tells an audio unit about tempo, meter and play position. A
 * transport is made with a tempo and a sample rate, then installed on a test unit, whose askHost()
 * asks the host's questions and records the answers. The tests move the position, change rate and
 * tempo after installation, and finally drop the transport while the unit lives on.
 */
#include "hosting/audiounit/AUHostTransport.h"

#include "hosting/audiounit/TestAudioUnit.h"


#include <gtest/gtest.h>

namespace {

std::shared_ptr<TestAudioUnit> makeUnit()
{
    return std::dynamic_pointer_cast<TestAudioUnit>(makeTestEffectComponent()->instantiate({}));
}

} // namespace

TEST(AUHostTransport, AnswersTheMusicalContextFromTempoAndPosition)
{
    struct Case {
        double samples;
        double beat;
        int64_t offset;
        double downbeat;
    };
    // At 120 BPM and 48000 Hz a beat lasts 24000 samples. Sample 36000 is therefore beat 1.5, with
    // 12000 samples left to beat 2, and beat 9 lies in the 4/4 bar that began at beat 8.
    const std::vector<Case> cases {
        { 0, 0, 24000, 0 },
        { 36000, 1.5, 12000, 0 },
        // On a beat, the next one is a whole beat away.
        { 192000, 8, 24000, 8 },
        { 216000, 9, 24000, 8 },
    };
    const auto unit = makeUnit();
    const auto transport = AUHostTransport::make(120, 48000);
    transport->install(*unit);
    for (const Case& c : cases) {
        transport->setSamples(c.samples);
        const TestAudioUnit::HostAnswers a = unit->askHost();
        EXPECT_TRUE(a.musicalContextAnswered);
        EXPECT_EQ(a.tempo, 120);
        EXPECT_EQ(a.timeSignatureNumerator, 4.0);
        EXPECT_EQ(a.timeSignatureDenominator, 4);
        EXPECT_DOUBLE_EQ(a.beatPosition, c.beat) << c.samples;
        EXPECT_EQ(a.sampleOffsetToNextBeat, c.offset) << c.samples;
        EXPECT_EQ(a.measureDownbeatPosition, c.downbeat) << c.samples;
        EXPECT_TRUE(a.transportStateAnswered);
        EXPECT_EQ(a.flags, AudioUnit::transportStateMoving);
        EXPECT_EQ(a.samplePosition, c.samples);
        EXPECT_EQ(a.cycleStart, 0);
        EXPECT_EQ(a.cycleEnd, 0);
    }
}

TEST(AUHostTransport, KeepsTheSampleRateOfItsInstallation)
{
    const auto unit = makeUnit();
    const auto transport = AUHostTransport::make(120, 48000);
    transport->install(*unit);
    transport->setSamples(48000);
    // The new rate counts only after the next install: sample 48000 stays at beat 2 until then and
    // becomes beat 1. A tempo change needs no new installation.
    transport->setSampleRate(96000);
    EXPECT_DOUBLE_EQ(unit->askHost().beatPosition, 2.0);
    transport->install(*unit);
    EXPECT_DOUBLE_EQ(unit->askHost().beatPosition, 1.0);
    transport->setTempo(60);
    EXPECT_DOUBLE_EQ(unit->askHost().beatPosition, 0.5);
}

TEST(AUHostTransport, AReleasedTransportAnswersNothing)
{
    const auto unit = makeUnit();
    auto transport = AUHostTransport::make(120, 48000);
    transport->install(*unit);
    transport.reset();
    const TestAudioUnit::HostAnswers a = unit->askHost();
    EXPECT_FALSE(a.musicalContextAnswered);
    EXPECT_FALSE(a.transportStateAnswered);
    EXPECT_EQ(a.tempo, -1);
    EXPECT_EQ(a.beatPosition, -1);
    EXPECT_EQ(a.flags, 99u);
    EXPECT_EQ(a.samplePosition, -1);
}
