// End to end, through a real PulseAudio server (the process's own, see
// PulseTestServer.h), the output's own stream and Qt Multimedia's device list:
// null sinks stand in for sound cards, and parec records what reached them.

#include "audio/AudioDevices.h"
#include "audio/AudioPlaybackEngine.h"
#include "audio/MediaDevicesSource.h"
#include "audio/PulseOutput.h"
#include "core/PreferenceStore.h"

#include "../AudioTestSupport.h"
#include "PulseTestServer.h"
#include "support/TestSignals.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QSignalSpy>

#include <cmath>
#include <csignal>
#include <cstring>
#include <numbers>

using AudioTest::waitUntil;

namespace {

const bool serverChosen = [] {
    ::testing::AddGlobalTestEnvironment(new PulseTestServer);
    return true;
}();

constexpr double rate = 44100;
constexpr double toneHz = 1000;
constexpr float toneAmplitude = 0.5f;
constexpr int64_t window = 441; // 10 ms: exactly 10 cycles of the tone

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(TIDEWHELK_PACTL, arguments);
    const bool finished = process.waitForFinished(10000);
    EXPECT_TRUE(finished && process.exitCode() == 0)
        << "pactl " << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A null sink of the test's own, unloaded when the test ends.
class NullSink {
public:
    explicit NullSink(QString name, int channels = 2)
        : name_(std::move(name))
    {
        module_ = pactl({ "load-module", "module-null-sink", "sink_name=" + name_, "rate=44100",
            "channels=" + QString::number(channels), "sink_properties=device.description=" + name_ });
    }
    ~NullSink() { unload(); }
    const QString& name() const { return name_; }
    void unload()
    {
        if (!module_.isEmpty())
            pactl({ "unload-module", module_ });
        module_.clear();
    }

private:
    QString name_;
    QString module_;
};

// Records a sink's monitor as mono floats at 44.1 kHz while the event loop
// runs: a sink of the process's own server, or of the one at `server`.
class Recorder {
public:
    explicit Recorder(const QString& sink, const QByteArray& server = {})
    {
        if (!server.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromLocal8Bit(server));
            process_.setProcessEnvironment(environment);
        }
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { take(); });
        process_.start(TIDEWHELK_PAREC, { "--device=" + sink + ".monitor", "--format=float32le", "--rate=44100",
                                            "--channels=1", "--raw", "--latency-msec=20" });
        EXPECT_TRUE(process_.waitForStarted(10000));
        // Running once it delivers.
        EXPECT_TRUE(waitUntil([this] { return samples_.size() > 2205; }));
    }
    ~Recorder()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    const std::vector<float>& samples() const { return samples_; }
    // Waits until `seconds` more have been recorded.
    bool recordMore(double seconds)
    {
        const size_t target = samples_.size() + static_cast<size_t>(seconds * rate);
        return waitUntil([&] { return samples_.size() >= target; });
    }

private:
    void take()
    {
        pending_.append(process_.readAllStandardOutput());
        const qsizetype whole = pending_.size() / static_cast<qsizetype>(sizeof(float));
        const size_t first = samples_.size();
        samples_.resize(first + static_cast<size_t>(whole));
        std::memcpy(samples_.data() + first, pending_.constData(), static_cast<size_t>(whole) * sizeof(float));
        pending_.remove(0, whole * static_cast<qsizetype>(sizeof(float)));
    }

    QProcess process_;
    QByteArray pending_;
    std::vector<float> samples_;
};

// Amplitude of the `frequency` component of samples [from, from + count).
double amplitudeAt(const std::vector<float>& samples, size_t from, size_t count, double frequency)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / static_cast<double>(count);
}

double rms(const std::vector<float>& samples, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// Whether the last 50 ms recorded carry the tone.
bool toneIsArriving(const Recorder& recorder)
{
    const std::vector<float>& samples = recorder.samples();
    if (samples.size() < 5 * window)
        return false;
    return amplitudeAt(samples, samples.size() - 5 * window, 5 * window, toneHz) > 0.4;
}

SoundItem tone(double seconds)
{
    SoundItem item;
    item.plainTitle = "tone";
    item.buffer = TestSignals::sine(1, static_cast<int64_t>(seconds * rate), rate, toneHz, toneAmplitude);
    return item;
}

// Where `sound`'s first channel was recorded from its first frame on, at or
// after `from`: the first place whose first 5 ms match it sample for sample.
std::optional<size_t> recordedStart(const std::vector<float>& samples, size_t from, const AudioBuffer& sound)
{
    constexpr size_t probe = 220;
    const float* expected = sound.channel(0);
    for (size_t at = from; at + probe <= samples.size(); ++at) {
        size_t i = 0;
        while (i < probe && std::abs(samples[at + i] - expected[i]) < 2e-3f)
            ++i;
        if (i == probe)
            return at;
    }
    return std::nullopt;
}

// Whether the recording holds every frame of `sound` from `at` on: nothing
// left out, nothing put in between.
::testing::AssertionResult heardWhole(const std::vector<float>& samples, size_t at, const AudioBuffer& sound)
{
    const auto frames = static_cast<size_t>(sound.frameLength());
    if (at + frames > samples.size())
        return ::testing::AssertionFailure() << "the recording ends " << at + frames - samples.size() << " frames early";
    const float* expected = sound.channel(0);
    for (size_t i = 0; i < frames; ++i) {
        if (std::abs(samples[at + i] - expected[i]) >= 2e-3f)
            return ::testing::AssertionFailure() << "frame " << i << " of " << frames << " was recorded as "
                                                 << samples[at + i] << ", not " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

// How the tone recorded from `start` on ended: from where its level was last
// full to where it ended for good, how many 1 ms cycles between those lay at
// neither level (a fade passes through them, a cut does not), and how much
// silence was recorded after it. None when no full tone was recorded.
struct ToneEnd {
    double seconds = 0;
    int between = 0;
    double silenceAfter = 0;
};

std::optional<ToneEnd> toneEndOf(const std::vector<float>& samples, size_t start)
{
    constexpr size_t cycle = 44;
    const double full = toneAmplitude / std::numbers::sqrt2;
    std::optional<size_t> lastFull;
    std::optional<size_t> lastSound;
    for (size_t from = start; from + cycle <= samples.size(); from += cycle) {
        const double level = rms(samples, from, cycle);
        if (level >= 0.9 * full)
            lastFull = from;
        if (level > 0.02 * full)
            lastSound = from;
    }
    if (!lastFull || !lastSound)
        return std::nullopt;
    ToneEnd end;
    for (size_t from = *lastFull + cycle; from < *lastSound; from += cycle) {
        const double level = rms(samples, from, cycle);
        end.between += level > 0.1 * full && level < 0.8 * full ? 1 : 0;
    }
    end.seconds = static_cast<double>(*lastSound - *lastFull) / rate;
    end.silenceAfter = static_cast<double>(samples.size() - *lastSound) / rate;
    return end;
}

// Voluntary context switches of the output's stream thread so far: how often
// it went to sleep. -1 without such a thread.
long long streamThreadSleeps()
{
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(task.filePath() + QStringLiteral("/comm"));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "preview audio")
            continue;
        QFile status(task.filePath() + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(24).trimmed().toLongLong();
        }
    }
    return -1;
}

// Whether the output's thread rests through half a second of silence on the
// recording, after a fifth of a second for the last sound to be heard out:
// serving the server at every 10 ms step, it sleeps some 50 times or more.
::testing::AssertionResult restsThroughSilence(Recorder& recorder)
{
    if (!recorder.recordMore(0.2))
        return ::testing::AssertionFailure() << "the recording stalled";
    const long long before = streamThreadSleeps();
    if (before < 0)
        return ::testing::AssertionFailure() << "no stream thread";
    if (!recorder.recordMore(0.5))
        return ::testing::AssertionFailure() << "the recording stalled";
    const long long sleeps = streamThreadSleeps() - before;
    if (sleeps >= 25)
        return ::testing::AssertionFailure() << "the stream thread slept " << sleeps << " times in half a second";
    return ::testing::AssertionSuccess();
}

// How far ahead of where the server reads the outputs in these tests write a
// change. The shipped lead is short, and a test server on a busy machine (not
// scheduled in real time, unlike a desktop's) runs late by more than that now
// and then; its figures, gaps included, are measured in bench/. Here what
// counts is that every frame arrives in order.
constexpr int testLeadMilliseconds = 100;

// A device list over Qt Multimedia and an engine on the real output, routed to
// `sink` through the preference.
class PulseFixture : public ::testing::Test {
protected:
    ScopedPreferenceStore preferences;
    AudioDevices devices { std::make_unique<MediaDevicesSource>() };
    std::unique_ptr<AudioPlaybackEngine> engine;

    void routeTo(const NullSink& sink, int queueMilliseconds = PulseOutput::defaultQueueMilliseconds,
        int leadMilliseconds = testLeadMilliseconds)
    {
        ASSERT_TRUE(waitUntil([&] { return devices.device(sink.name()).has_value(); }));
        preferences.store().setValue("outputDeviceUID", sink.name().toStdString());
        engine = std::make_unique<AudioPlaybackEngine>(
            std::make_unique<PulseOutput>(nullptr, QByteArray(), leadMilliseconds, queueMilliseconds), &devices);
        ASSERT_TRUE(engine->activeDevice());
        EXPECT_EQ(engine->activeDevice()->uid, sink.name());
    }
};

} // namespace

TEST_F(PulseFixture, ListsTheServersDevicesAndFollowsThem)
{
    ASSERT_TRUE(serverChosen);
    ASSERT_TRUE(waitUntil([&] { return devices.systemDefault().has_value(); }));
    const AudioOutputDevice nullOutput = *devices.device("tidewhelk_null");
    EXPECT_EQ(nullOutput.name, "Null Output");
    EXPECT_EQ(nullOutput.sampleRate, 44100);
    EXPECT_EQ(nullOutput.outputChannels, 2);
    EXPECT_EQ(*devices.systemDefault(), nullOutput);

    // A device's channels are all of its outputs: six for a 5.1 sink.
    std::optional<NullSink> sink;
    sink.emplace("tidewhelk_listed", 6);
    ASSERT_TRUE(waitUntil([&] { return devices.device("tidewhelk_listed").has_value(); }));
    EXPECT_EQ(devices.device("tidewhelk_listed")->name, "tidewhelk_listed");
    EXPECT_EQ(devices.device("tidewhelk_listed")->outputChannels, 6);
    sink.reset();
    ASSERT_TRUE(waitUntil([&] { return !devices.device("tidewhelk_listed"); }));
    EXPECT_TRUE(devices.device("tidewhelk_null"));
}

TEST_F(PulseFixture, APreviewPlaysAndItsAudioArrives)
{
    NullSink sink("tidewhelk_play");
    ASSERT_NO_FATAL_FAILURE(routeTo(sink));
    Recorder recorder(sink.name());
    const size_t start = recorder.samples().size();

    const SoundItem item = tone(1.0);
    engine->play(item);
    ASSERT_EQ(engine->currentlyPlayingID(), item.id);
    // The playhead moves with what is heard, and the play ends once it has all been heard.
    double furthest = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (const std::optional<double> fraction = engine->playbackFraction(item.id))
            furthest = std::max(furthest, *fraction);
        return !engine->currentlyPlayingID();
    }));
    EXPECT_GT(furthest, 0.5);
    ASSERT_TRUE(recorder.recordMore(0.3));

    const std::vector<float>& samples = recorder.samples();
    int toneWindows = 0;
    for (size_t from = start; from + window <= samples.size(); from += window) {
        const double amplitude = amplitudeAt(samples, from, window, toneHz);
        if (amplitude < 0.4)
            continue;
        ++toneWindows;
        EXPECT_NEAR(amplitude, toneAmplitude, 0.03);
        // A clean tone: nearly all of the level is at its frequency.
        EXPECT_NEAR(rms(samples, from, window), amplitude / std::numbers::sqrt2, 0.01);
    }
    EXPECT_GE(toneWindows, 95); // one second of tone, give or take a window at each end
    EXPECT_LE(toneWindows, 101);
}

TEST_F(PulseFixture, StoppingFadesOutWhereAPlainStopCuts)
{
    NullSink sink("tidewhelk_fade");
    ASSERT_NO_FATAL_FAILURE(routeTo(sink));
    Recorder recorder(sink.name());
    struct Case {
        const char* name;
        bool fade;
    };
    for (const Case& c : { Case { "fadeOutAndStop", true }, Case { "stop", false } }) {
        SCOPED_TRACE(c.name);
        const size_t start = recorder.samples().size();
        engine->play(tone(4.0));
        ASSERT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
        if (c.fade)
            waitForTask(engine->fadeOutAndStop());
        else
            engine->stop();
        EXPECT_FALSE(engine->currentlyPlayingID());
        // A stop is written over what the server has queued, and a server
        // running late hears it later (up to its queue), so the recording goes
        // on long enough for the silence after it on a busy machine too.
        ASSERT_TRUE(recorder.recordMore(0.6));

        const std::optional<ToneEnd> end = toneEndOf(recorder.samples(), start);
        ASSERT_TRUE(end);
        EXPECT_GT(end->silenceAfter, 0.3);
        if (c.fade) {
            // 80 ms in steps, heard as a falling level.
            EXPECT_GE(end->seconds, 0.05);
            EXPECT_LE(end->seconds, 0.3);
            EXPECT_GE(end->between, 20);
        } else {
            EXPECT_LE(end->seconds, 0.005);
            EXPECT_LE(end->between, 2);
        }
    }
}

// While nothing plays, the output's thread serves the server a few times a
// second instead of every 10 ms. The playhead does not lag after such a rest:
// a stop soon after a start fades out, as it does once the sound has been
// heard, rather than cut as at the sound's very start.
TEST_F(PulseFixture, AfterARestAStopSoonAfterAStartStillFadesOut)
{
    NullSink sink("tidewhelk_rest_fade");
    ASSERT_NO_FATAL_FAILURE(routeTo(sink));
    Recorder recorder(sink.name());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(restsThroughSilence(recorder));
        const size_t start = recorder.samples().size();
        const SoundItem item = tone(4.0);
        engine->play(item);
        ASSERT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
        EXPECT_FALSE(engine->isNearStart()) << "heard " << engine->playbackFraction(item.id).value_or(0) * 4000
                                            << " ms once 50 ms were recorded";
        waitForTask(engine->fadeOutAndStop());
        ASSERT_TRUE(recorder.recordMore(0.6));

        const std::optional<ToneEnd> end = toneEndOf(recorder.samples(), start);
        ASSERT_TRUE(end);
        EXPECT_GE(end->seconds, 0.05);
        EXPECT_LE(end->seconds, 0.3);
        EXPECT_GE(end->between, 20);
    }
}

TEST_F(PulseFixture, ADeviceThatVanishesMidPlayFallsBackToTheSystemDefault)
{
    std::optional<NullSink> chosen;
    chosen.emplace("tidewhelk_vanishing");
    ASSERT_NO_FATAL_FAILURE(routeTo(*chosen));
    {
        Recorder recorder(chosen->name());
        engine->play(tone(5.0));
        ASSERT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
        chosen->unload();
    }
    ASSERT_TRUE(waitUntil([&] {
        return engine->activeDevice() && devices.systemDefault() && *engine->activeDevice() == *devices.systemDefault();
    }));
    EXPECT_FALSE(engine->currentlyPlayingID()); // the re-routing ended the sound
    EXPECT_EQ(preferences.store().value("outputDeviceUID"), "tidewhelk_vanishing");

    // Previews now play on the system's default device.
    Recorder fallback(engine->activeDevice()->uid);
    const SoundItem item = tone(0.5);
    engine->play(item);
    ASSERT_TRUE(waitUntil([&] { return toneIsArriving(fallback); }));
    ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));

    // The chosen device comes back, and the engine with it.
    chosen.emplace("tidewhelk_vanishing");
    ASSERT_TRUE(waitUntil([&] { return engine->activeDevice()->uid == "tidewhelk_vanishing"; }));
    Recorder back(chosen->name());
    engine->play(tone(0.5));
    EXPECT_TRUE(waitUntil([&] { return toneIsArriving(back); }));
}

TEST_F(PulseFixture, APreviewIsHeardWholeFromItsFirstFrameOnTheChosenDeviceOnly)
{
    NullSink sink("tidewhelk_whole");
    ASSERT_NO_FATAL_FAILURE(routeTo(sink));
    Recorder chosen(sink.name());
    Recorder other("tidewhelk_null");
    SoundItem before = tone(3.0);
    // A click's sound: another pitch and level, so that where it starts is plain.
    SoundItem click;
    click.plainTitle = "click";
    click.buffer = TestSignals::sine(1, static_cast<int64_t>(0.5 * rate), rate, 1500, 0.4f);
    // A render at another rate, long enough that most of it is converted
    // while it already plays.
    SoundItem converted;
    converted.plainTitle = "converted";
    converted.buffer = TestSignals::noise(1, 2 * 48000, 48000, 0.4f);
    const size_t otherStart = other.samples().size();

    struct Case {
        const char* name;
        bool cutsIn; // played while another sound plays
        const SoundItem& sound;
    };
    for (const Case& c : { Case { "after silence", false, click }, Case { "cutting into another sound", true, click },
             Case { "converted while it plays", false, converted } }) {
        SCOPED_TRACE(c.name);
        const size_t start = chosen.samples().size();
        if (c.cutsIn) {
            engine->play(before);
            ASSERT_TRUE(waitUntil([&] { return toneIsArriving(chosen); }));
        }
        engine->play(c.sound);
        ASSERT_EQ(engine->currentlyPlayingID(), c.sound.id);
        ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
        ASSERT_TRUE(chosen.recordMore(0.2));

        // What the whole-buffer conversion gives, every frame of it.
        const AudioBufferPtr expected = convertBuffer(c.sound.buffer, engine->playerFormat());
        const std::optional<size_t> heard = recordedStart(chosen.samples(), start, *expected);
        ASSERT_TRUE(heard) << "the sound's first 5 ms were never recorded as they are";
        EXPECT_TRUE(heardWhole(chosen.samples(), *heard, *expected));
    }
    // Nothing of it reached the device that was not chosen.
    ASSERT_TRUE(other.recordMore(0.1));
    EXPECT_LT(rms(other.samples(), otherStart, other.samples().size() - otherStart), 1e-4);
}

// A pause is written in place over what is queued, and so is the resume: the
// sound goes on frame for frame from where it was held.
TEST_F(PulseFixture, APauseHoldsTheSoundWhereItIsAndResumingGoesOnFromThere)
{
    NullSink sink("tidewhelk_pause");
    ASSERT_TRUE(waitUntil([&] { return devices.device(sink.name()).has_value(); }));
    PulseOutput output(nullptr, QByteArray(), testLeadMilliseconds);
    ASSERT_TRUE(output.setDevice(sink.name()));
    output.start();
    Recorder recorder(sink.name());
    QSignalSpy finished(&output, &PreviewOutput::bufferFinished);
    // Never near silence, so that the pause's silence is plain.
    const AudioBufferPtr sound = TestSignals::generated(1, static_cast<int64_t>(1.5 * rate), rate, [](int, int64_t i) {
        return 0.3 + 0.1 * std::sin(2 * std::numbers::pi * toneHz * static_cast<double>(i) / rate);
    });
    const size_t start = recorder.samples().size();
    const auto silentFor = [&](double seconds) {
        const std::vector<float>& samples = recorder.samples();
        const auto count = static_cast<size_t>(seconds * rate);
        return samples.size() > start + count && rms(samples, samples.size() - count, count) < 1e-4;
    };
    const uint64_t serial = output.schedule(PreviewBuffer::whole(sound));
    output.startPlayer();
    ASSERT_TRUE(waitUntil([&] { return recorder.samples().size() > start && !silentFor(0.05); }));
    output.pausePlayer();
    ASSERT_TRUE(waitUntil([&] { return silentFor(0.1); }));
    EXPECT_TRUE(finished.empty());
    output.startPlayer();
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished.front().front().toULongLong(), serial);
    ASSERT_TRUE(recorder.recordMore(0.2));

    // The sound, once the silence of the pause is left out: whole, in order.
    std::vector<float> sounding;
    for (size_t i = start; i < recorder.samples().size(); ++i) {
        if (std::abs(recorder.samples()[i]) > 0.05f)
            sounding.push_back(recorder.samples()[i]);
    }
    EXPECT_TRUE(heardWhole(sounding, 0, *sound));
    EXPECT_EQ(sounding.size(), static_cast<size_t>(sound->frameLength()));
}

// With three seconds queued on the server, what a play or a stop changes is
// written over the queue: nothing waits behind it, and nothing queued before
// the change is heard after it.
TEST_F(PulseFixture, PlaysAndStopsTakeOverWhatIsAlreadyQueued)
{
    constexpr int queueMilliseconds = 3000;
    NullSink sink("tidewhelk_queued");
    ASSERT_NO_FATAL_FAILURE(routeTo(sink, queueMilliseconds));
    Recorder recorder(sink.name());
    const auto queued = static_cast<size_t>(queueMilliseconds * rate / 1000);
    // Long enough that all of it is queued at once, and plainly cut short.
    const SoundItem longTone = tone(2.5);
    SoundItem click;
    click.plainTitle = "click";
    click.buffer = TestSignals::sine(1, static_cast<int64_t>(0.5 * rate), rate, 1500, 0.4f);

    // The tone's windows from `from` on, and whether the last `seconds`
    // recorded are silent.
    const auto toneWindowsFrom = [&](size_t from) {
        int count = 0;
        for (size_t at = from; at + window <= recorder.samples().size(); at += window)
            count += amplitudeAt(recorder.samples(), at, window, toneHz) > 0.4 ? 1 : 0;
        return count;
    };
    // Whether the last 50 ms recorded carry the click.
    const auto clickIsArriving = [&] {
        const std::vector<float>& samples = recorder.samples();
        return samples.size() >= 5 * window && amplitudeAt(samples, samples.size() - 5 * window, 5 * window, 1500) > 0.3;
    };
    const auto endsInSilence = [&](double seconds) {
        const std::vector<float>& samples = recorder.samples();
        const auto count = static_cast<size_t>(seconds * rate);
        return samples.size() > count && rms(samples, samples.size() - count, count) < 1e-4;
    };

    struct Case {
        const char* name;
        bool toneFirst; // the click cuts into the long tone, else it follows queued silence
    };
    for (const Case& c : { Case { "over queued silence", false }, Case { "cutting into a queued sound", true } }) {
        SCOPED_TRACE(c.name);
        const size_t toneStart = recorder.samples().size();
        if (c.toneFirst) {
            engine->play(longTone);
            ASSERT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
        }
        const size_t asked = recorder.samples().size();
        engine->play(click);
        // Waits on the recording: the heard position is the output's estimate.
        ASSERT_TRUE(waitUntil(clickIsArriving));
        ASSERT_TRUE(waitUntil([&] { return !clickIsArriving(); }));
        // Long enough for whatever was queued before the click to come out.
        ASSERT_TRUE(recorder.recordMore(queueMilliseconds / 1000.0 + 0.3));

        const std::optional<size_t> heard = recordedStart(recorder.samples(), asked, *click.buffer);
        ASSERT_TRUE(heard) << "the click's first 5 ms were never recorded as they are";
        EXPECT_TRUE(heardWhole(recorder.samples(), *heard, *click.buffer));
        // Not behind the queue: recorded well before what was queued at the call could have played.
        EXPECT_LT(*heard - asked, queued / 2);
        // The long tone stopped where the click began and never came back.
        if (c.toneFirst) {
            EXPECT_LT(toneWindowsFrom(toneStart), 150);
            EXPECT_EQ(toneWindowsFrom(*heard), 0);
        }
        EXPECT_TRUE(endsInSilence(queueMilliseconds / 1000.0));
    }

    // A stop cuts the queued tone short for good.
    const size_t toneStart = recorder.samples().size();
    engine->play(longTone);
    ASSERT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
    engine->stop();
    ASSERT_TRUE(recorder.recordMore(queueMilliseconds / 1000.0 + 0.3));
    EXPECT_GE(toneWindowsFrom(toneStart), 5);
    EXPECT_LT(toneWindowsFrom(toneStart), 150);
    EXPECT_TRUE(endsInSilence(queueMilliseconds / 1000.0));
}

TEST_F(PulseFixture, WithoutItsServerTheOutputFallsBackToQtsSinkAndPreviewsStillPlay)
{
    NullSink sink("tidewhelk_fallback");
    ASSERT_TRUE(waitUntil([&] { return devices.device(sink.name()).has_value(); }));
    preferences.store().setValue("outputDeviceUID", sink.name().toStdString());
    Recorder recorder(sink.name());
    auto output = std::make_unique<PulseOutput>(nullptr, "unix:/nonexistent/tidewhelk/native");
    PulseOutput& pulse = *output;
    QSignalSpy fellBack(&pulse, &PulseOutput::fellBack);
    engine = std::make_unique<AudioPlaybackEngine>(std::move(output), &devices);
    // Asked for before the output knows there is no server: it waits for the
    // server's answer, then plays through Qt's sink.
    engine->play(tone(1.0));
    ASSERT_TRUE(waitUntil([&] { return fellBack.count() == 1; }));
    EXPECT_TRUE(pulse.isFallingBack());
    EXPECT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
    ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));

    // The next play tries the server again, and goes through the sink once more.
    const SoundItem item = tone(0.5);
    engine->play(item);
    EXPECT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
    EXPECT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
    EXPECT_EQ(fellBack.count(), 2);
}

TEST_F(PulseFixture, WhileTheServerStallsThePlayheadWaitsForIt)
{
    // A second server, which the output's stream reaches and the test stalls.
    PulseTestServer stalling(false);
    ASSERT_NO_FATAL_FAILURE(stalling.SetUp());
    ASSERT_TRUE(waitUntil([&] { return devices.systemDefault().has_value(); }));
    engine = std::make_unique<AudioPlaybackEngine>(
        std::make_unique<PulseOutput>(nullptr, stalling.address(), testLeadMilliseconds), &devices);
    const SoundItem item = tone(0.6);
    engine->play(item);
    ASSERT_TRUE(waitUntil([&] { return engine->playbackFraction(item.id).value_or(0) > 0.05; }));

    // Stalled for longer than the whole sound: nothing more of it is heard,
    // so the playhead stays about where it was and the play goes on.
    ASSERT_EQ(::kill(static_cast<pid_t>(stalling.processId()), SIGSTOP), 0);
    const double atStall = engine->playbackFraction(item.id).value_or(0);
    QTest::qWait(900);
    const std::optional<double> whileStalled = engine->playbackFraction(item.id);
    ASSERT_EQ(::kill(static_cast<pid_t>(stalling.processId()), SIGCONT), 0);
    ASSERT_TRUE(whileStalled.has_value()) << "the play ended while the server was stalled";
    // 30 ms for what the server may have read as it stopped; its queue
    // holds 200 ms more that it has not read.
    EXPECT_LE(*whileStalled, atStall + 0.03 / 0.6);

    // Once the server runs again, the sound plays out and the play ends.
    EXPECT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
}

// The queue is there for a server that runs late: one held up for less than
// the queue still plays every frame in order.
TEST_F(PulseFixture, AServerRunningLateByLessThanTheQueueStillPlaysTheSoundWhole)
{
    PulseTestServer late(false);
    ASSERT_NO_FATAL_FAILURE(late.SetUp());
    ASSERT_TRUE(waitUntil([&] { return devices.systemDefault().has_value(); }));
    engine = std::make_unique<AudioPlaybackEngine>(
        std::make_unique<PulseOutput>(nullptr, late.address(), testLeadMilliseconds), &devices);
    Recorder recorder("tidewhelk_null", late.address());
    SoundItem item;
    item.plainTitle = "noise";
    item.buffer = TestSignals::noise(1, static_cast<int64_t>(1.5 * rate), rate, 0.4f);
    const size_t start = recorder.samples().size();
    engine->play(item);
    ASSERT_TRUE(waitUntil([&] { return engine->playbackFraction(item.id).value_or(0) > 0.1; }));
    ASSERT_EQ(::kill(static_cast<pid_t>(late.processId()), SIGSTOP), 0);
    QTest::qWait(PulseOutput::defaultQueueMilliseconds / 2);
    ASSERT_EQ(::kill(static_cast<pid_t>(late.processId()), SIGCONT), 0);
    ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
    ASSERT_TRUE(recorder.recordMore(0.2));

    const std::optional<size_t> heard = recordedStart(recorder.samples(), start, *item.buffer);
    ASSERT_TRUE(heard) << "the sound's first 5 ms were never recorded as they are";
    EXPECT_TRUE(heardWhole(recorder.samples(), *heard, *item.buffer));
    for (int k = 0; k < 2; ++k) {
        const size_t again = recorder.samples().size();
        engine->play(item);
        ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
        ASSERT_TRUE(recorder.recordMore(0.2));
        const std::optional<size_t> second = recordedStart(recorder.samples(), again, *item.buffer);
        ASSERT_TRUE(second);
        EXPECT_TRUE(heardWhole(recorder.samples(), *second, *item.buffer)) << "play " << k + 2;
    }
}

TEST_F(PulseFixture, AServerThatGoesAwayMidPlayEndsTheSoundAndTheOutputFallsBack)
{
    // A second server, which the output's stream reaches; Qt's sink and the
    // device list stay on the process's own.
    PulseTestServer leaving(false);
    ASSERT_NO_FATAL_FAILURE(leaving.SetUp());
    auto output = std::make_unique<PulseOutput>(nullptr, leaving.address(), testLeadMilliseconds);
    PulseOutput& pulse = *output;
    QSignalSpy fellBack(&pulse, &PulseOutput::fellBack);
    ASSERT_TRUE(waitUntil([&] { return devices.systemDefault().has_value(); }));
    engine = std::make_unique<AudioPlaybackEngine>(std::move(output), &devices);
    const SoundItem longTone = tone(20.0);
    engine->play(longTone);
    // Playing on the second server: the playhead moves.
    ASSERT_TRUE(waitUntil([&] { return engine->playbackFraction(longTone.id).value_or(0) > 0.005; }));

    leaving.TearDown();
    ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
    ASSERT_TRUE(waitUntil([&] { return fellBack.count() == 1; }));

    Recorder recorder(devices.systemDefault()->uid);
    engine->play(tone(0.5));
    EXPECT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
}

// A server that crashes and is started again while the window stays open,
// mid-play or while the output rests: a play while it is down goes through
// Qt's sink, and the next play once it is back is heard on it again.
TEST_F(PulseFixture, AfterItsServerIsStartedAgainTheOutputPlaysOnItAgain)
{
    for (const bool midPlay : { true, false }) {
        SCOPED_TRACE(midPlay ? "killed mid-play" : "killed while the output rests");
        // A second server for the output's stream; Qt's sink and the device
        // list stay on the process's own.
        PulseTestServer restarting(false);
        ASSERT_NO_FATAL_FAILURE(restarting.SetUp());
        auto output = std::make_unique<PulseOutput>(nullptr, restarting.address(), testLeadMilliseconds);
        PulseOutput& pulse = *output;
        QSignalSpy fellBack(&pulse, &PulseOutput::fellBack);
        ASSERT_TRUE(waitUntil([&] { return devices.systemDefault().has_value(); }));
        engine = std::make_unique<AudioPlaybackEngine>(std::move(output), &devices);
        {
            Recorder recorder("tidewhelk_null", restarting.address());
            if (midPlay) {
                engine->play(tone(5.0));
                ASSERT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
            } else {
                ASSERT_TRUE(restsThroughSilence(recorder));
            }
        }

        // The sound ends, and a try to reach the server again fails.
        restarting.kill();
        ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
        ASSERT_TRUE(waitUntil([&] { return fellBack.count() >= 1; }));
        EXPECT_TRUE(pulse.isFallingBack());
        {
            // Converted while it plays, through Qt's sink this time.
            Recorder recorder(devices.systemDefault()->uid);
            SoundItem meanwhile;
            meanwhile.plainTitle = "meanwhile";
            meanwhile.buffer = TestSignals::sine(1, 2 * 48000, 48000, toneHz, toneAmplitude);
            engine->play(meanwhile);
            EXPECT_TRUE(waitUntil([&] { return toneIsArriving(recorder); }));
            ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
        }

        ASSERT_NO_FATAL_FAILURE(restarting.startAgain());
        Recorder recorder("tidewhelk_null", restarting.address());
        engine->play(tone(0.5));
        ASSERT_TRUE(waitUntil([&] { return toneIsArriving(recorder); })) << "nothing was heard on the server started again";
        ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
        EXPECT_FALSE(pulse.isFallingBack());
        EXPECT_EQ(fellBack.count(), 2);

        // And it stays there: the next play is heard whole from its first frame.
        const size_t start = recorder.samples().size();
        const SoundItem item = tone(0.5);
        engine->play(item);
        ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
        ASSERT_TRUE(recorder.recordMore(0.2));
        const std::optional<size_t> heard = recordedStart(recorder.samples(), start, *item.buffer);
        ASSERT_TRUE(heard) << "the sound's first 5 ms were never recorded as they are";
        EXPECT_TRUE(heardWhole(recorder.samples(), *heard, *item.buffer));
        engine.reset();
    }
}

// A click after a rest is heard whole, click after click: what the server
// asked for during the rest is written before the click, so that the changes
// written just ahead of where the server reads (the shipped lead, shorter than
// a rest) land there and not behind it.
TEST_F(PulseFixture, WhileNothingPlaysTheOutputRestsAndClicksAfterARestAreHeardWhole)
{
    NullSink sink("tidewhelk_rest");
    ASSERT_NO_FATAL_FAILURE(routeTo(sink, PulseOutput::defaultQueueMilliseconds, PulseOutput::defaultLeadMilliseconds));
    Recorder recorder(sink.name());
    SoundItem click;
    click.plainTitle = "click";
    click.buffer = TestSignals::sine(1, static_cast<int64_t>(0.3 * rate), rate, 1500, 0.4f);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(restsThroughSilence(recorder));
        const size_t asked = recorder.samples().size();
        engine->play(click);
        ASSERT_TRUE(waitUntil([&] { return !engine->currentlyPlayingID(); }));
        ASSERT_TRUE(recorder.recordMore(0.2));
        const std::optional<size_t> heard = recordedStart(recorder.samples(), asked, *click.buffer);
        ASSERT_TRUE(heard) << "the click's first 5 ms were never recorded as they are";
        EXPECT_TRUE(heardWhole(recorder.samples(), *heard, *click.buffer));
    }
}
