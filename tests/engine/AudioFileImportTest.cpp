/*
 * Checks how readAudioFile turns files on disk into AudioBuffers, and how it refuses the ones it
 * cannot accept. The tests that read files build them in a temporary folder by one of three
 * routes: libsndfile for exact float samples, the sox program for formats written by another
 * encoder, and hand-made header bytes for files no encoder would write. They then read the path
 * back with a cap in seconds and check frames, levels or the AudioFileError. The last test instead
 * feeds stored files to the fuzz target's entry point, so that corpus is replayed in an ordinary
 * test run.
 */
#include "engine/AudioFileError.h"
#include "engine/AudioFileImport.h"

#include "AudioFileTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// This is libFuzzer's entry point, declared by hand because it comes with no header. It needs C
// linkage to match the definition it is linked against.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Writes a float WAV through libsndfile directly, independent of the export.
void writeFloatWav(const QString& path, const AudioBuffer& buffer)
{
    SF_INFO info {};
    info.samplerate = static_cast<int>(buffer.sampleRate());
    info.channels = buffer.channelCount();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // A fatal assertion in a helper returns from the helper only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // libsndfile takes the channels interleaved while AudioBuffer keeps one array per channel.
    // Frame i of channel c lands at i * channels + c, so in stereo frame 3 of channel 1 goes to
    // index 7.
    std::vector<float> interleaved(static_cast<size_t>(buffer.frameLength() * buffer.channelCount()));
    for (int64_t i = 0; i < buffer.frameLength(); ++i) {
        for (int c = 0; c < buffer.channelCount(); ++c)
            interleaved[static_cast<size_t>(i * buffer.channelCount() + c)] = buffer.channel(c)[i];
    }
    // The count is in frames, not samples. The check is not fatal, so the file is still closed
    // after a short write.
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), buffer.frameLength()), buffer.frameLength());
    // Closing completes the header and flushes the data, so it has to happen before the path is
    // read back.
    sf_close(file);
}

} // namespace

TEST(AudioFileImport, LongFilesAreCutWithATenMillisecondFade)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("two seconds.wav"));
    ASSERT_NO_FATAL_FAILURE(writeFloatWav(path, *TestSignals::constant(2, 96000, 48000, 0.5f)));

    // 1.5 s at 48000 Hz is 72000 frames. The 10 ms fade covers the last 480, with a gain of (72000
    // - i) / 480 at frame i: 1 at 71520, one half at 71760 and 1/480 at 71999.
    const AudioBufferPtr cut = readAudioFile(path, 1.5);
    ASSERT_EQ(cut->frameLength(), 72000);
    EXPECT_EQ(cut->channelCount(), 2);
    EXPECT_EQ(cut->sampleRate(), 48000);
    for (int c = 0; c < 2; ++c) {
        const float* samples = cut->channel(c);
        EXPECT_EQ(samples[72000 - 481], 0.5f);
        EXPECT_EQ(samples[72000 - 480], 0.5f); // the fade starts at full level
        EXPECT_FLOAT_EQ(samples[72000 - 240], 0.25f);
        EXPECT_NEAR(samples[71999], 0.5f / 480, 1e-7); // and ends one step above silence
    }

    // A cap equal to the length, 2.0 s here, already counts as fitting. Nothing is cut, so there
    // is no fade and the last frame keeps its full level.
    for (double cap : { 2.0, 2.5, 120.0 }) {
        const AudioBufferPtr whole = readAudioFile(path, cap);
        ASSERT_EQ(whole->frameLength(), 96000) << cap;
        EXPECT_EQ(whole->channel(1)[95999], 0.5f) << cap;
        EXPECT_EQ(TestSignals::peak(*whole), 0.5f);
    }
}

TEST(AudioFileImport, FilesWrittenBySoxReadCorrectly)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QStringList options; // sox output options
        int sampleRate;
        int channels;
        double tolerance; // one step of the sample format, and then some
    };
    const Case cases[] {
        { "s16.wav", { "-b", "16", "-e", "signed-integer" }, 44100, 2, 1e-4 },
        { "s24.wav", { "-b", "24", "-e", "signed-integer" }, 48000, 2, 1e-4 },
        { "f32.wav", { "-b", "32", "-e", "floating-point" }, 48000, 2, 1e-4 },
        { "s16.aiff", { "-b", "16", "-e", "signed-integer" }, 44100, 2, 1e-4 },
        { "s24.aif", { "-t", "aiff", "-b", "24", "-e", "signed-integer" }, 48000, 2, 1e-4 },
        { "f32.aifc", { "-b", "32", "-e", "floating-point" }, 44100, 2, 1e-4 },
        { "mono.wav", { "-b", "16", "-e", "signed-integer" }, 44100, 1, 1e-4 },
        { "u8.wav", { "-b", "8", "-e", "unsigned-integer" }, 22050, 1, 1.0 / 64 },
        { "s8.aiff", { "-b", "8", "-e", "signed-integer" }, 22050, 2, 1.0 / 64 },
        { "96k.wav", { "-b", "24", "-e", "signed-integer" }, 96000, 2, 1e-4 },
        { "96k.aiff", { "-b", "16", "-e", "signed-integer" }, 96000, 1, 1e-4 },
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        // sox applies options to the file name that follows them. After the null input -n, the
        // rate, the channel count and the case's options therefore all describe the output file,
        // and the effects come after its path.
        QStringList arguments { "-n", "-r", QString::number(c.sampleRate), "-c", QString::number(c.channels) };
        arguments << c.options << path << "synth" << "0.5" << "sine" << "1000" << "vol" << "0.5";
        QProcess sox;
        sox.start(QStringLiteral(TIDEWHELK_SOX), arguments);
        // This is also false when sox could not be started, in which case errorString gives the
        // reason.
        ASSERT_TRUE(sox.waitForFinished(60000)) << c.name << ": " << sox.errorString().toStdString();
        ASSERT_EQ(sox.exitCode(), 0) << c.name << ": " << sox.readAllStandardError().toStdString();

        const AudioBufferPtr buffer = readAudioFile(path, 15);
        EXPECT_EQ(buffer->sampleRate(), c.sampleRate) << c.name;
        EXPECT_EQ(buffer->channelCount(), c.channels) << c.name;
        // The tone lasts 0.5 s, well under the 15 s cap, so the length is half the rate and no
        // fade lowers the samples.
        EXPECT_EQ(buffer->frameLength(), c.sampleRate / 2) << c.name;
        EXPECT_NEAR(TestSignals::peak(*buffer), 0.5, c.tolerance + 1e-3) << c.name;
        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_NEAR(TestSignals::toneFrequency(*buffer, channel), 1000, 2) << c.name;
        // Samples are read at their level, not offset or rescaled: the sine's
        // quarter-period sample sits at its peak.
        EXPECT_NEAR(buffer->channel(0)[c.sampleRate / 4000], 0.5, c.tolerance + 1e-3) << c.name;
    }
}

TEST(AudioFileImport, HostileOrBrokenFilesAreReadErrors)
{
    QTemporaryDir folder;
    using AudioFileTest::wavFile;
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The wavFile arguments run: format tag, channels, rate, bits, data bytes claimed by the
    // header, data bytes present. The last four cases step outside one limit each, so a refusal
    // points at that field.
    const Case cases[] {
        { "empty file", QByteArray() },
        { "text", QByteArray("this is not a sound at all, just some words in a file") },
        { "header cut short", wavFile(1, 2, 44100, 16, 400, 400).left(30) },
        { "sample rate 0", wavFile(1, 2, 0, 16, 400, 400) },
        { "sample rate 1 MHz", wavFile(1, 2, 1000000, 16, 400, 400) },
        { "65 channels", wavFile(1, 65, 44100, 16, 65 * 2 * 10, 65 * 2 * 10) },
        { "no channels", wavFile(1, 0, 44100, 16, 400, 400) },
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QStringLiteral("hostile.wav"));
        ASSERT_TRUE(AudioFileTest::writeAll(path, c.bytes));
        EXPECT_THROW(readAudioFile(path, 120), AudioFileError) << c.what;
    }
    EXPECT_THROW(readAudioFile(folder.filePath(QStringLiteral("missing.wav")), 15), AudioFileError);

    // 64 channels at the top rate are still fine.
    const QString widest = folder.filePath(QStringLiteral("widest.wav"));
    // 64 channels of 2 bytes make a 128-byte frame, so 1280 bytes hold 10 frames.
    ASSERT_TRUE(AudioFileTest::writeAll(widest, wavFile(1, 64, 768000, 16, 64 * 2 * 10, 64 * 2 * 10)));
    const AudioBufferPtr wide = readAudioFile(widest, 120);
    EXPECT_EQ(wide->channelCount(), 64);
    EXPECT_EQ(wide->frameLength(), 10);

    // A header promising more data than the file holds gives what is there.
    const QString shortData = folder.filePath(QStringLiteral("short.wav"));
    // The header claims 100000 stereo frames, but 40 bytes at 4 per frame hold 10. Fewer are
    // accepted, more would be invented samples.
    ASSERT_TRUE(AudioFileTest::writeAll(shortData, wavFile(1, 2, 44100, 16, 400000, 40)));
    EXPECT_LE(readAudioFile(shortData, 120)->frameLength(), 10);
}

TEST(AudioFileImport, ReadBudgetStopsHugeAllocations)
{
    // A sparse 4 GB float WAV: 2^29 stereo frames, 1.07 × 10^9 samples. Read
    // with a cap of 20 000 s it would need a 4 GB buffer; it is refused before
    // any buffer is made.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("huge.wav"));
    // At 8 bytes a frame this is 536870880 frames, about 11185 s, so a cap of 20000 s does not
    // shorten it. It also leaves space for the header bytes that RIFF counts in its own 32-bit
    // size.
    constexpr uint32_t dataBytes = 0xFFFFFF00u;
    ASSERT_TRUE(AudioFileTest::writeAll(path, AudioFileTest::wavFile(3, 2, 48000, 32, dataBytes, 0)));
    // Only the 44-byte header was written. Growing the file adds a tail that reads as zeros, which
    // is why the capped read below expects a peak of 0.
    std::filesystem::resize_file(std::filesystem::path(QFile::encodeName(path).toStdString()), 44 + uint64_t { dataBytes });

    try {
        readAudioFile(path, 20000);
        ADD_FAILURE() << "no error";
    } catch (const AudioFileError& error) {
        EXPECT_EQ(error.kind(), AudioFileError::Kind::corruptFile);
    }
    // The same file under the application's own cap reads its first 120 s.
    const AudioBufferPtr capped = readAudioFile(path, 120);
    EXPECT_EQ(capped->frameLength(), 120 * 48000);
    EXPECT_EQ(TestSignals::peak(*capped), 0.0f);
}

// Anything but a regular file is refused at once. Opening a FIFO for reading
// would wait for a writer: the read runs on its own thread, and a read that has
// not ended within a generous bound fails the test (and is then released by
// opening the FIFO for writing) instead of hanging the suite.
TEST(AudioFileImport, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("x.wav"));
    // The owner may read and write it, so a refusal comes from the file type and not from
    // permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = folder.filePath(QStringLiteral("folder.wav"));
    ASSERT_TRUE(QDir().mkdir(directory));

    for (const QString& path : { fifo, directory, QStringLiteral("/dev/null") }) {
        SCOPED_TRACE(path.toStdString());
        // The error is handed back as a value so that the assertions run on the test's own thread.
        // An empty optional means the read succeeded.
        std::future<std::optional<AudioFileError>> read = std::async(std::launch::async, [path] {
            try {
                readAudioFile(path, 15);
            } catch (const AudioFileError& error) {
                return std::optional<AudioFileError>(error);
            }
            return std::optional<AudioFileError>();
        });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the read blocks";
            // With O_NONBLOCK this open cannot hang: on a FIFO without a reader it fails at once.
            // If a reader is waiting, its open completes, and closing the writer then gives it end
            // of file.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        // This waits for the thread to end, so a blocked read must have been released first.
        const std::optional<AudioFileError> error = read.get();
        ASSERT_TRUE(error.has_value()) << "no error";
        EXPECT_EQ(error->kind(), AudioFileError::Kind::cannotOpen);
        EXPECT_STREQ(error->what(), "The file is not a regular file.");
    }
}

// A 42-byte FLAC stream whose header claims 2^36 − 1 stereo frames at 768 kHz:
// under the 120 s cap that would be 92 million frames, 737 MB of room. The
// buffer holds only what was read.
TEST(AudioFileImport, RoomIsMadeForTheFramesReadNotTheFramesClaimed)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("claims.flac"));
    // 2^36 − 1 is the largest value the 36-bit frame count in a FLAC header can hold.
    ASSERT_TRUE(AudioFileTest::writeAll(path, AudioFileTest::flacHeaderOnly(768000, 2, 16, (uint64_t { 1 } << 36) - 1)));
    try {
        const AudioBufferPtr buffer = readAudioFile(path, 120);
        EXPECT_EQ(buffer->frameCapacity(), buffer->frameLength());
        EXPECT_LE(buffer->frameCapacity(), 4096);
    } catch (const AudioFileError&) {
        // Refusing the file is as good.
    }

    // A real file still reads whole, in as many steps as it takes.
    const QString real = folder.filePath(QStringLiteral("real.wav"));
    // 10001 is odd, so reading in blocks of any even size ends on a partial block. The last frame
    // is checked for that reason.
    ASSERT_NO_FATAL_FAILURE(writeFloatWav(real, *TestSignals::constant(1, 10001, 8000, 0.25f)));
    const AudioBufferPtr whole = readAudioFile(real, 15);
    EXPECT_EQ(whole->frameLength(), 10001);
    EXPECT_EQ(whole->frameCapacity(), 10001);
    EXPECT_EQ(whole->channel(0)[10000], 0.25f);
}

TEST(AudioFileImport, SamplesThatAreNotFiniteReadAsSilence)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("poison.wav"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The largest float is huge but finite, so it must come back unchanged, neither silenced nor
    // clipped.
    const std::vector<float> samples { 0.5f, nan, -infinity, infinity, -0.25f, std::numeric_limits<float>::max() };
    const AudioBufferPtr written = AudioBuffer::make(1, static_cast<int64_t>(samples.size()), 44100);
    std::copy(samples.begin(), samples.end(), written->channel(0));
    ASSERT_NO_FATAL_FAILURE(writeFloatWav(path, *written));

    const AudioBufferPtr read = readAudioFile(path, 15);
    const std::vector<float> expected { 0.5f, 0, 0, 0, -0.25f, std::numeric_limits<float>::max() };
    ASSERT_EQ(read->frameLength(), static_cast<int64_t>(expected.size()));
    // A NaN left in the buffer would fail here, since NaN equals nothing, itself included.
    EXPECT_EQ(std::vector<float>(read->channel(0), read->channel(0) + read->frameLength()), expected);
}

TEST(AudioFileImport, SupportedExtensions)
{
    // The names are lower case and without a dot. The list does not bound what readAudioFile
    // decodes: the sox test above reads an .aifc file.
    EXPECT_EQ(supportedAudioExtensions(), (std::set<QString> { "wav", "aif", "aiff" }));
}

TEST(AudioFileImport, FuzzSeedCorpusReplays)
{
    const QString corpus = QStringLiteral(TIDEWHELK_SOURCE_DIR "/fuzz/corpus/audio");
    int replayed = 0;
    QDirIterator files(corpus, QDir::Files);
    while (files.hasNext()) {
        const QByteArray bytes = AudioFileTest::readAll(files.next());
        // next() has to run first, as fileName() names the entry it moved to.
        SCOPED_TRACE(files.fileName().toStdString());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())), 0);
        ++replayed;
    }
    // A missing folder gives an iterator with no entries, so without this count the test would
    // pass having replayed nothing.
    EXPECT_GE(replayed, 10) << "seed corpus missing from " << corpus.toStdString();
}
