#include "core/AudioBuffer.h"
#include "core/Tempo.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

TEST(AudioBuffer, CapacityAndLengthAreKeptApart)
{
    AudioBuffer buffer(2, 100, 48000);
    EXPECT_EQ(buffer.frameCapacity(), 100);
    EXPECT_EQ(buffer.frameLength(), 0);
    buffer.setFrameLength(150);
    EXPECT_EQ(buffer.frameLength(), 100);
    buffer.setFrameLength(-1);
    EXPECT_EQ(buffer.frameLength(), 0);
}

TEST(AudioBuffer, CopyIsDeepAndCutToLength)
{
    auto buffer = AudioBuffer::make(2, 10, 44100);
    buffer->channel(1)[3] = 0.5f;
    buffer->setFrameLength(5);
    auto copy = buffer->copy();
    EXPECT_NE(copy.get(), buffer.get());
    EXPECT_EQ(copy->frameCapacity(), 5);
    EXPECT_EQ(copy->frameLength(), 5);
    EXPECT_EQ(copy->channel(1)[3], 0.5f);
    copy->channel(1)[3] = 0.0f;
    EXPECT_EQ(buffer->channel(1)[3], 0.5f);
    EXPECT_DOUBLE_EQ(buffer->durationSeconds(), 5.0 / 44100);
}

TEST(Tempo, AnnouncesOnlyRealChanges)
{
    Tempo& tempo = Tempo::shared();
    const double original = tempo.bpm();
    QSignalSpy spy(&tempo, &Tempo::bpmChanged);
    tempo.setBpm(original);
    EXPECT_EQ(spy.count(), 0);
    tempo.setBpm(90);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(tempo.quarterNoteSeconds(), 60.0 / 90);
    tempo.setBpm(original);
}
