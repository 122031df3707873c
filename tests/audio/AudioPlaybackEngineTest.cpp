/*
 * Drives AudioPlaybackEngine over a fake output and checks what the engine asks of it: the buffers
 * scheduled, the volumes set, and how often it starts, stops, pauses or replaces its player. A
 * test calls makeEngine(), plays sounds, moves the player's clock by writing output->sampleTime
 * and ends a buffer with finish(), whose index counts the scheduled buffers. Fades are coroutines
 * that a test can hold unfinished to act in the middle of them. Routing after a preference or
 * device change is awaited with waitUntil. Whatever the first routing depends on, such as the
 * chosen device or a failing start, has to be set before makeEngine().
 */
#include "audio/AudioPlaybackEngine.h"

#include "audio/AudioDevices.h"
#include "core/PreferenceStore.h"

#include "AudioTestSupport.h"
#include "support/TestSignals.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSignalSpy>

using AudioTest::FakeDeviceSource;
using AudioTest::FakeOutput;
using AudioTest::waitUntil;

namespace {

// Each format serves twice: as what the fake output reports for a device and as what the engine is
// expected to publish as playerFormat().
const AudioFormat speakersFormat { 48000, 2 };
const AudioFormat headphonesFormat { 44100, 2 };

// An engine over a fake output and a fake device list: "speakers" (the
// system's default) and "headphones".
class PlaybackFixture : public ::testing::Test {
protected:
    ScopedPreferenceStore preferences;
    // Owned by devices from SetUp() on, as output is owned by the engine from makeEngine() on. The
    // raw pointers stay for the tests to steer the fakes and read their records.
    FakeDeviceSource* source = new FakeDeviceSource;
    std::unique_ptr<AudioDevices> devices;
    FakeOutput* output = new FakeOutput;
    // Declared last so that it is destroyed first: the engine holds a plain pointer to devices,
    // which must outlive it.
    std::unique_ptr<AudioPlaybackEngine> engine;

    void SetUp() override
    {
        // The source has to be filled before AudioDevices is built over it. Its rates agree with
        // knownDevices, which the fake output goes by.
        source->list = { { "speakers", "Speakers", 48000, 2 }, { "headphones", "Headphones", 44100, 2 } };
        source->defaultUID = "speakers";
        output->knownDevices = { { "speakers", speakersFormat }, { "headphones", headphonesFormat } };
        devices = std::make_unique<AudioDevices>(std::unique_ptr<AudioDeviceSource>(source));
    }

    // Call it once per test. It hands output over to the engine, so a second call would give the
    // same pointer to a second owner.
    void makeEngine() { engine = std::make_unique<AudioPlaybackEngine>(std::unique_ptr<PreviewOutput>(output), devices.get()); }

    // A second of tone at the output's format, so no conversion is needed.
    static SoundItem sound(double sampleRate = 48000)
    {
        SoundItem item;
        item.plainTitle = "tone";
        // As many frames as the rate, hence one second at any rate. With the default 48000 frames,
        // a sampleTime of 12000 is a quarter of the sound.
        item.buffer = TestSignals::sine(2, static_cast<int64_t>(sampleRate), sampleRate, 440, 0.5f);
        return item;
    }

    // Lets queued deliveries (device announcements, buffer ends) run.
    static void settle() { QCoreApplication::processEvents(); }

    // The volumes set from position `from` on.
    std::vector<float> volumesSince(size_t from) const
    {
        // Tests note volumes.size() before an action and pass it here, which leaves out earlier
        // sets such as the one made while the engine is built. A mark beyond the current size is
        // not allowed.
        return { output->volumes.begin() + static_cast<std::ptrdiff_t>(from), output->volumes.end() };
    }
};

// Step i of 8 is 1 - i/8 here and i/8 below; the level a fade starts from is not part of its
// steps. Eighths are exact in a float, so the tests can compare whole vectors with ==.
const std::vector<float> fadeOutSteps { 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 0.0f };
const std::vector<float> fadeInSteps { 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f };

std::vector<float> concatenated(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(PlaybackFixture, PlaySchedulesTheSoundConvertedToTheOutputAtFullVolume)
{
    makeEngine();
    ASSERT_TRUE(output->running);
    EXPECT_EQ(engine->playerFormat(), speakersFormat);

    QSignalSpy playing(engine.get(), &AudioPlaybackEngine::currentlyPlayingIDChanged);
    SoundItem mono;
    // Differs from the output in both rate and channel count, unlike sound(), so the play has to
    // convert it.
    mono.buffer = TestSignals::sine(1, 22050, 22050, 440, 0.5f);
    engine->play(mono);
    ASSERT_EQ(output->scheduled.size(), 1u);
    const AudioBuffer& scheduled = *output->scheduled[0].buffer;
    EXPECT_EQ(scheduled.sampleRate(), 48000);
    EXPECT_EQ(scheduled.channelCount(), 2);
    // 22050 frames at 22050 Hz are one second, which is 48000 frames at the output's rate. The
    // margin of 2 leaves room for rounding in the resampler.
    EXPECT_NEAR(static_cast<double>(scheduled.frameLength()), 48000, 2);
    EXPECT_TRUE(output->playing);
    EXPECT_EQ(output->volume(), 1.0f);
    EXPECT_EQ(engine->currentlyPlayingID(), mono.id);
    EXPECT_FALSE(engine->isPaused());
    EXPECT_EQ(playing.count(), 1);
}

TEST_F(PlaybackFixture, MainVolumeScalesACopyOfTheBuffer)
{
    makeEngine();
    struct Case {
        double mainVolumeDB;
        float gain;
    };
    // The gain is 10^(dB/20), so -6 gives 0.501187. From -60 down it is exactly 0: the formula
    // alone would give 0.001 there, up to 0.0005 on this 0.5 tone, which the tolerance of 1e-6
    // would catch.
    for (const Case& c : { Case { 0, 1.0f }, Case { -6, 0.501187f }, Case { -60, 0.0f }, Case { -80, 0.0f } }) {
        SCOPED_TRACE(c.mainVolumeDB);
        // Set with the engine already running: each play must use the volume in force at that
        // moment.
        preferences.store().setValue("mainVolumeDB", c.mainVolumeDB);
        const SoundItem item = sound();
        engine->play(item);
        const AudioBufferPtr scheduled = output->scheduled.back().buffer;
        if (c.gain == 1.0f)
            EXPECT_EQ(scheduled, item.buffer); // the render's own buffer, untouched
        else
            EXPECT_NE(scheduled, item.buffer);
        EXPECT_EQ(scheduled->frameLength(), item.buffer->frameLength());
        for (int64_t i : { 100, 1000, 30000 })
            EXPECT_NEAR(scheduled->channel(1)[i], item.buffer->channel(1)[i] * c.gain, 1e-6);
    }
}

TEST_F(PlaybackFixture, PlayingASoundWithoutAudioChangesNothing)
{
    makeEngine();
    const SoundItem first = sound();
    engine->play(first);
    QSignalSpy playing(engine.get(), &AudioPlaybackEngine::currentlyPlayingIDChanged);
    // An item without a buffer leaves the current play alone. A buffer that is there but cannot be
    // converted ends it, as ABufferThatCannotBeConvertedIsNotPlayed shows.
    SoundItem silent;
    engine->play(silent);
    EXPECT_EQ(output->scheduled.size(), 1u);
    EXPECT_TRUE(output->playing);
    EXPECT_EQ(engine->currentlyPlayingID(), first.id);
    EXPECT_EQ(playing.count(), 0);
}

TEST_F(PlaybackFixture, OnlyTheLatestBufferEndsThePlay)
{
    makeEngine();
    const SoundItem first = sound();
    const SoundItem second = sound();
    engine->play(first);
    engine->play(second);
    // The first buffer's end (it was interrupted) comes late and finds another token.
    output->finish(0);
    EXPECT_EQ(engine->currentlyPlayingID(), second.id);

    output->sampleTime = 12000;
    // 12000 of 48000 frames. Only the sound that is playing has a fraction; asking for another id
    // yields nothing, not 0.
    EXPECT_DOUBLE_EQ(*engine->playbackFraction(second.id), 0.25);
    EXPECT_FALSE(engine->playbackFraction(first.id));

    // The second plays out.
    output->finish(1);
    EXPECT_FALSE(engine->currentlyPlayingID());
    EXPECT_FALSE(engine->isPaused());
    EXPECT_FALSE(engine->playbackFraction(second.id));

    // After a stop, an end handler finds no token at all.
    const SoundItem third = sound();
    engine->play(third);
    engine->stop();
    engine->play(first);
    // Index 2 is the third sound's buffer. The first sound was scheduled again as index 3, and its
    // play must survive the late end of the stopped one.
    output->finish(2);
    EXPECT_EQ(engine->currentlyPlayingID(), first.id);
}

TEST_F(PlaybackFixture, PlaybackFractionFollowsThePlayerTime)
{
    makeEngine();
    const SoundItem item = sound();
    engine->play(item);
    struct Case {
        std::optional<int64_t> sampleTime;
        double fraction;
    };
    // A time past the end is held at 1 (60000 of 48000 frames would be 1.25), and a player that
    // has no time yet counts as 0, not as an empty fraction.
    for (const Case& c : { Case { 0, 0 }, Case { 24000, 0.5 }, Case { 60000, 1 }, Case { std::nullopt, 0 } }) {
        output->sampleTime = c.sampleTime;
        EXPECT_DOUBLE_EQ(*engine->playbackFraction(item.id), c.fraction);
    }

    // A buffer without frames has no fraction.
    SoundItem empty;
    // The fraction divides by the frame count, so zero frames must give an empty result. The play
    // itself is still accepted and becomes current.
    empty.buffer = AudioBuffer::make(2, 0, 48000);
    engine->play(empty);
    EXPECT_EQ(engine->currentlyPlayingID(), empty.id);
    EXPECT_FALSE(engine->playbackFraction(empty.id));
}

TEST_F(PlaybackFixture, FadeVolumeMovesInEightStepsAndStopsWhenAnotherFadeBegins)
{
    makeEngine();
    size_t mark = output->volumes.size();
    waitForTask(engine->fadeVolume(0, 1));
    // A completed fade sets its end value once more after the eight steps, which makes nine sets
    // in all.
    EXPECT_EQ(volumesSince(mark), concatenated(fadeInSteps, { 1.0f }));

    mark = output->volumes.size();
    // The task runs up to its first suspension as soon as it is called, so one step of this fade
    // is set before the next one begins.
    QCoro::Task<> first = engine->fadeVolume(1, 0.5f);
    waitForTask(engine->fadeVolume(0.5f, 1)); // replaces the token: the first ends at its next step
    waitForTask(std::move(first));
    // The first fade contributes 1 - 0.5/8 = 0.9375 and then nothing, not even its end value. The
    // second climbs by 0.0625 from 0.5625 to 1 and sets 1 again at its end.
    const std::vector<float> expected { 0.9375f, 0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 0.875f, 0.9375f, 1.0f, 1.0f };
    EXPECT_EQ(volumesSince(mark), expected);
}

TEST_F(PlaybackFixture, FadeOutAndStopFadesThenStops)
{
    makeEngine();
    const SoundItem item = sound();
    engine->play(item);
    // A tenth of a second in, far enough from the start for a real fade; at the very start the
    // engine would stop at once.
    output->sampleTime = 4800;
    const size_t mark = output->volumes.size();
    waitForTask(engine->fadeOutAndStop());
    // Eight steps, the fade's closing 0, then the return to full volume: ten sets.
    EXPECT_EQ(volumesSince(mark), concatenated(fadeOutSteps, { 0.0f, 1.0f }));
    // The volume comes back for the next sound only once this one is off the
    // player: an output that writes ahead of what is heard would otherwise
    // play a moment of it at full volume after the fade.
    ASSERT_FALSE(output->volumesOnASound.empty());
    EXPECT_EQ(output->volumesOnASound.back(), 0.0f);
    EXPECT_FALSE(engine->currentlyPlayingID());
    EXPECT_FALSE(output->playing);
}

TEST_F(PlaybackFixture, FadeOutAndStopStopsAtOnceWhenPausedOrAtTheStart)
{
    makeEngine();
    struct Case {
        const char* name;
        std::optional<int64_t> sampleTime;
        bool pause;
    };
    // 63 frames are about 1.3 ms, which still counts as the start. A missing time is treated the
    // same way, and a paused sound has nothing audible to fade.
    for (const Case& c : { Case { "at the start", 63, false }, Case { "without player time", std::nullopt, false },
             Case { "paused", 4800, true } }) {
        SCOPED_TRACE(c.name);
        engine->play(sound());
        output->sampleTime = c.sampleTime;
        if (c.pause) {
            engine->togglePause();
            // At 4800 the pause fades out first, so the player pauses only later. Without this
            // wait the stop would meet a pause still under way.
            ASSERT_TRUE(waitUntil([&] { return output->pauses > 0; }));
            output->pauses = 0;
        }
        // The task is kept and not awaited yet: the checks below see only what the call did before
        // its first suspension.
        QCoro::Task<> task = engine->fadeOutAndStop();
        EXPECT_FALSE(engine->currentlyPlayingID()); // at once, not after a fade
        EXPECT_EQ(output->volume(), 1.0f);
        waitForTask(std::move(task));
    }
    // With nothing playing it simply stops.
    const int stops = output->playerStops;
    waitForTask(engine->fadeOutAndStop());
    EXPECT_EQ(output->playerStops, stops + 1);
}

TEST_F(PlaybackFixture, PlayDuringAFadeOutKeepsTheNewSound)
{
    makeEngine();
    engine->play(sound());
    output->sampleTime = 4800;
    // Sets its first step, 0.875, and is then left suspended while the new sound starts.
    QCoro::Task<> fade = engine->fadeOutAndStop();
    const int replacements = output->playerReplacements;
    const SoundItem next = sound();
    engine->play(next);
    // The fade-out asked for a fresh player, which the play made.
    EXPECT_EQ(output->playerReplacements, replacements + 1);
    // Taken after the play, so any set from here on could only come from the old fade. That fade
    // must neither touch the volume nor stop the new sound.
    const size_t mark = output->volumes.size();
    waitForTask(std::move(fade));
    EXPECT_EQ(engine->currentlyPlayingID(), next.id);
    EXPECT_TRUE(output->playing);
    EXPECT_TRUE(volumesSince(mark).empty()); // the fade ended at its next step
    // The fade had left 0.875, so the full volume was set by play() itself.
    EXPECT_EQ(output->volume(), 1.0f);
}

TEST_F(PlaybackFixture, PauseFadesOutFirstAndResumeFadesIn)
{
    makeEngine();
    const SoundItem item = sound();
    engine->play(item);
    output->sampleTime = 12000;
    QSignalSpy paused(engine.get(), &AudioPlaybackEngine::isPausedChanged);
    size_t mark = output->volumes.size();
    engine->togglePause();
    EXPECT_TRUE(engine->isPaused()); // published at once
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(output->pauses, 0); // the player pauses after the fade
    // The position is frozen when the pause is asked for: it stays at 12000/48000 = 0.25, where
    // the running clock would give about 0.271.
    output->sampleTime = 13000; // the player goes on during the fade
    EXPECT_DOUBLE_EQ(*engine->playbackFraction(item.id), 0.25);
    ASSERT_TRUE(waitUntil([&] { return output->pauses == 1; }));
    // The volume returns to 1 once the player is paused, so the pause leaves no muted output
    // behind.
    EXPECT_EQ(volumesSince(mark), concatenated(fadeOutSteps, { 0.0f, 1.0f }));
    EXPECT_FALSE(output->playing);
    EXPECT_DOUBLE_EQ(*engine->playbackFraction(item.id), 0.25);
    EXPECT_EQ(engine->currentlyPlayingID(), item.id);

    mark = output->volumes.size();
    engine->togglePause();
    EXPECT_FALSE(engine->isPaused());
    EXPECT_TRUE(output->playing);
    // Ten sets make up a complete resume: the initial 0, eight steps up and the closing 1. Waiting
    // for the count lets the fade run to its end before the values are compared.
    ASSERT_TRUE(waitUntil([&] { return output->volumes.size() == mark + 10; }));
    EXPECT_EQ(volumesSince(mark), concatenated({ 0.0f }, concatenated(fadeInSteps, { 1.0f })));
}

TEST_F(PlaybackFixture, PauseAtTheVeryStartNeedsNoFade)
{
    makeEngine();
    struct Case {
        int64_t sampleTime;
        bool resumeFadesIn; // only an exact 0 resumes without a fade
    };
    // Both positions are near enough to the start to pause without a fade, but the resume is
    // stricter: at 40 frames it fades in, at 0 it does not.
    for (const Case& c : { Case { 0, false }, Case { 40, true } }) {
        SCOPED_TRACE(c.sampleTime);
        const SoundItem item = sound();
        engine->play(item);
        output->sampleTime = c.sampleTime;
        const int pauses = output->pauses;
        size_t mark = output->volumes.size();
        engine->togglePause();
        EXPECT_EQ(output->pauses, pauses + 1); // at once
        // A single set to full volume and no steps, already made when togglePause() returns.
        EXPECT_EQ(volumesSince(mark), std::vector<float> { 1.0f });
        // 40/48000 is about 0.0008, just inside the tolerance.
        EXPECT_NEAR(*engine->playbackFraction(item.id), 0, 0.001);

        mark = output->volumes.size();
        engine->togglePause();
        if (c.resumeFadesIn) {
            ASSERT_TRUE(waitUntil([&] { return output->volumes.size() == mark + 10; }));
            EXPECT_EQ(volumesSince(mark), concatenated({ 0.0f }, concatenated(fadeInSteps, { 1.0f })));
        } else {
            EXPECT_EQ(volumesSince(mark), std::vector<float> { 1.0f });
        }
        EXPECT_TRUE(output->playing);
    }
}

TEST_F(PlaybackFixture, ResumingDuringThePauseFadeCancelsThePause)
{
    makeEngine();
    const SoundItem item = sound();
    engine->play(item);
    output->sampleTime = 12000;
    engine->togglePause(); // starts fading out
    // Taken after the first toggle, which has already set the pause fade's first step, so only the
    // resume's sets are counted.
    const size_t mark = output->volumes.size();
    engine->togglePause(); // resumes before the fade's next step
    EXPECT_FALSE(engine->isPaused());
    ASSERT_TRUE(waitUntil([&] { return output->volumes.size() == mark + 10; }));
    // Only the fade-in moved the volume; the player never paused.
    EXPECT_EQ(volumesSince(mark), concatenated({ 0.0f }, concatenated(fadeInSteps, { 1.0f })));
    EXPECT_EQ(output->pauses, 0);
    EXPECT_TRUE(output->playing);
    EXPECT_EQ(engine->currentlyPlayingID(), item.id);
}

TEST_F(PlaybackFixture, APlayDuringThePauseFadeIsNotPaused)
{
    makeEngine();
    engine->play(sound());
    output->sampleTime = 12000;
    // Leaves a task suspended that would pause the player after its fade. The play has to cancel
    // that pause as well as the fade, or the new sound would be halted by a request meant for the
    // old one.
    engine->togglePause();
    const SoundItem next = sound();
    engine->play(next);
    // Outlasts the pause task, which ends at its fade's next step.
    waitForTask(engine->fadeVolume(1, 1));
    EXPECT_EQ(output->pauses, 0);
    EXPECT_TRUE(output->playing);
    EXPECT_EQ(engine->currentlyPlayingID(), next.id);
}

TEST_F(PlaybackFixture, TogglePauseWithNothingPlayingDoesNothing)
{
    makeEngine();
    engine->togglePause();
    EXPECT_FALSE(engine->isPaused());
    // The one set was made while the engine was built; the toggle added none.
    EXPECT_EQ(output->volumes.size(), 1u);
}

TEST_F(PlaybackFixture, StopWithFadeMutesThenStops)
{
    makeEngine();
    // Nothing plays: nothing happens.
    waitForTask(engine->stopWithFade());
    EXPECT_EQ(output->volumes.size(), 1u);
    EXPECT_EQ(output->playerStops, 0);

    engine->play(sound());
    const size_t mark = output->volumes.size();
    // The mute comes before the first suspension and the stop after it, so in between the sound is
    // silent but still current.
    QCoro::Task<> task = engine->stopWithFade();
    EXPECT_EQ(output->volume(), 0.0f);
    EXPECT_TRUE(engine->currentlyPlayingID());
    waitForTask(std::move(task));
    EXPECT_FALSE(engine->currentlyPlayingID());
    // One jump to 0 instead of eight steps, then full volume set twice, both times with the sound
    // already off the player.
    EXPECT_EQ(volumesSince(mark), (std::vector<float> { 0.0f, 1.0f, 1.0f }));
    EXPECT_EQ(output->volumesOnASound.back(), 0.0f) << "the volume came back before the stop";
    // The stop only asks for a fresh player. The next play makes it and clears the request, so the
    // play after that reuses it.
    const int replacements = output->playerReplacements;
    engine->play(sound());
    EXPECT_EQ(output->playerReplacements, replacements + 1);
    engine->play(sound());
    EXPECT_EQ(output->playerReplacements, replacements + 1); // once only
}

TEST_F(PlaybackFixture, RoutesToTheChosenDeviceByItsUID)
{
    preferences.store().setValue("outputDeviceUID", "headphones");
    makeEngine();
    EXPECT_EQ(output->device, "headphones");
    EXPECT_EQ(engine->activeDevice()->uid, "headphones");
    EXPECT_EQ(engine->playerFormat(), headphonesFormat);
    // At 48000 Hz on a 44100 Hz device, so this play goes through the converter.
    SoundItem item = sound(48000);
    engine->play(item);
    EXPECT_EQ(output->scheduled.back().buffer->sampleRate(), 44100);

    // Choosing another device in the settings moves there and ends the sound.
    QSignalSpy routed(engine.get(), &AudioPlaybackEngine::activeDeviceChanged);
    const int stops = output->stops;
    // The engine notices the new value by itself; the test makes no call to route it.
    preferences.store().setValue("outputDeviceUID", "speakers");
    ASSERT_TRUE(waitUntil([&] { return routed.count() == 1; }));
    EXPECT_EQ(output->device, "speakers");
    EXPECT_EQ(output->stops, stops + 1);
    EXPECT_TRUE(output->running);
    EXPECT_FALSE(engine->currentlyPlayingID());
    EXPECT_EQ(engine->playerFormat(), speakersFormat);

    // A preference change that leaves the routing as it is re-routes nothing.
    engine->play(item);
    preferences.store().setValue("mainVolumeDB", -3.0);
    // Runs whatever the preference change has queued; without it the unchanged stop count below
    // would prove nothing.
    settle();
    EXPECT_EQ(output->stops, stops + 1);
    EXPECT_EQ(engine->currentlyPlayingID(), item.id);
}

TEST_F(PlaybackFixture, FallsBackToTheSystemDefaultWhileTheChosenDeviceIsMissing)
{
    preferences.store().setValue("outputDeviceUID", "headphones");
    makeEngine();
    const SoundItem item = sound();
    engine->play(item);

    // The chosen device goes away mid-play.
    source->list.pop_back();
    source->announce();
    // activeDevice() can be empty, so it is tested before its uid is read.
    ASSERT_TRUE(waitUntil([&] { return engine->activeDevice() && engine->activeDevice()->uid == "speakers"; }));
    EXPECT_EQ(output->device, "speakers");
    EXPECT_FALSE(engine->currentlyPlayingID());
    EXPECT_TRUE(output->running);
    // Only the routing falls back. The stored uid is what lets the engine recognise the device
    // when it returns.
    EXPECT_EQ(preferences.store().value("outputDeviceUID"), "headphones"); // the choice stays

    // It comes back: the engine returns to it, ending what plays.
    engine->play(item);
    // The same uid as before is enough for the match with the stored choice.
    source->list.push_back({ "headphones", "Headphones", 44100, 2 });
    source->announce();
    ASSERT_TRUE(waitUntil([&] { return engine->activeDevice()->uid == "headphones"; }));
    EXPECT_EQ(output->device, "headphones");
    EXPECT_FALSE(engine->currentlyPlayingID());
}

TEST_F(PlaybackFixture, FollowsTheSystemDefaultWhenNoDeviceIsChosen)
{
    // No outputDeviceUID has been set, so the engine takes the system's default.
    makeEngine();
    EXPECT_EQ(engine->activeDevice()->uid, "speakers");
    const int stops = output->stops;

    // A refresh that changes nothing routes nothing.
    source->announce();
    settle();
    EXPECT_EQ(output->stops, stops);

    source->defaultUID = "headphones";
    source->announce();
    ASSERT_TRUE(waitUntil([&] { return engine->activeDevice()->uid == "headphones"; }));
    EXPECT_EQ(output->device, "headphones");

    // No device at all: nothing is known, the output keeps what it had.
    source->list.clear();
    source->announce();
    ASSERT_TRUE(waitUntil([&] { return !engine->activeDevice(); }));
    // With no device to go to, the last format stays: headphones were the route before the list
    // was emptied.
    EXPECT_EQ(engine->playerFormat(), headphonesFormat);
}

TEST_F(PlaybackFixture, AConfigurationChangeForcesARerouting)
{
    makeEngine();
    const SoundItem item = sound();
    engine->play(item);
    const int starts = output->starts;
    const int stops = output->stops;
    // The device list still says 48000 and the uid is the same, so the routing would look
    // unchanged; the engine has to route again regardless. The 96000 expected below can come only
    // from the output, not from AudioDevices.
    output->knownDevices["speakers"] = { 96000, 2 }; // the device now runs at another rate
    output->failConfiguration();
    ASSERT_TRUE(waitUntil([&] { return output->starts == starts + 1; }));
    EXPECT_EQ(output->stops, stops + 1);
    EXPECT_FALSE(engine->currentlyPlayingID());
    EXPECT_EQ(engine->playerFormat(), (AudioFormat { 96000, 2 }));
}

TEST_F(PlaybackFixture, NothingPlaysWithoutARunningOutput)
{
    // Set before makeEngine(), because the engine starts the output while it is being built.
    output->startFails = true;
    makeEngine();
    engine->play(sound());
    EXPECT_FALSE(engine->currentlyPlayingID());
    EXPECT_TRUE(output->scheduled.empty());
    EXPECT_FALSE(output->playing);

    // It is tried again at the next play.
    output->startFails = false;
    // Nothing has been announced or routed since the failure, so it is play() that must start the
    // output before it schedules.
    const SoundItem item = sound();
    engine->play(item);
    EXPECT_EQ(engine->currentlyPlayingID(), item.id);
}

TEST_F(PlaybackFixture, ABufferThatCannotBeConvertedIsNotPlayed)
{
    makeEngine();
    const SoundItem first = sound();
    engine->play(first);
    SoundItem rateless;
    // A rate of 0 differs from the output's and allows no conversion ratio.
    rateless.buffer = TestSignals::constant(2, 1000, 0, 0.5f);
    engine->play(rateless);
    // The first sound is not kept: it has ended although nothing replaced it, and the count of one
    // below is its own buffer.
    EXPECT_FALSE(engine->currentlyPlayingID());
    EXPECT_EQ(output->scheduled.size(), 1u);
    EXPECT_FALSE(output->playing);
}
