/*
 * Runs exportRender() against real folders and checks the files by decoding their headers or
 * reading them back. The rule behind most tests is that a render's name only ever belongs to a
 * whole file, and that an existing file is not replaced. TemporaryFile can reach that in several
 * ways, which process-wide switches force one after another, and its hooks let a test act in the
 * short time while a name is reserved. Other tests kill an exporting child process, limit the file
 * size or mount a FAT volume, and then look at what is left in the folder.
 */
#include "engine/AudioFileError.h"
#include "engine/AudioFileExport.h"
#include "engine/AudioFileExportError.h"
#include "engine/AudioFileImport.h"

#include "AudioFileTestSupport.h"
#include "core/PreferenceStore.h"
#include "core/ProcessUmask.h"
#include "core/TemporaryFile.h"
#include "support/FileSizeLimit.h"
#include "support/FuseVolume.h"
#include "support/TestSignals.h"
#include "support/UnprivilegedFileAccess.h"
#include "support/WriterChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

using AudioFileTest::bigEndian;
using AudioFileTest::chunkBody;
using AudioFileTest::littleEndian;

namespace {

// Leaves the numbers and the generation unset, so the file is named by the title alone, "bell.wav"
// by default. A null buffer is allowed and stands for a render without audio.
SoundItem renderWith(AudioBufferPtr buffer, const QString& title = QStringLiteral("bell"))
{
    SoundItem render;
    render.plainTitle = title;
    render.rootTitle = title;
    render.buffer = std::move(buffer);
    return render;
}

// Hidden files are included because an unfinished export may be one, so a count of entries also
// shows that none was left. Sorting by name lets tests compare whole lists.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A way of naming a finished export, and the file systems that take it: the
// unnamed file (ext4, xfs, btrfs, tmpfs), a hidden file linked under the name,
// renamed without replacing (vfat, exfat) or renamed over a reserved name (FAT
// and exFAT through FUSE). Each is forced here on whatever the tests run on.
struct NamingWay {
    const char* name;
    bool unnamedFiles;
    bool hardLinks;
    bool noReplaceRename;
};
// Each row forbids one more way than the row above, which leaves the next one to be used. Tests
// pick the last row as namingWays[3], so the order matters.
constexpr NamingWay namingWays[] {
    { "unnamed file", true, true, true },
    { "hidden file linked", false, true, true },
    { "hidden file renamed without replacing", false, false, true },
    { "hidden file renamed over a reserved name", false, false, false },
};

// The switches are static and hold for the whole process, threads included. The destructor allows
// everything again and does not bring back earlier values, so two of these must not be nested: the
// inner one would end the outer one's setting.
class ForcedNamingWay {
public:
    explicit ForcedNamingWay(const NamingWay& way)
    {
        TemporaryFile::setUnnamedFilesAllowed(way.unnamedFiles);
        TemporaryFile::setHardLinksAllowed(way.hardLinks);
        TemporaryFile::setNoReplaceRenameAllowed(way.noReplaceRename);
    }
    ~ForcedNamingWay()
    {
        TemporaryFile::setUnnamedFilesAllowed(true);
        TemporaryFile::setHardLinksAllowed(true);
        TemporaryFile::setNoReplaceRenameAllowed(true);
        // The hooks are cleared too, so that a test which leaves early on a failed ASSERT does not
        // pass its hook on to the next.
        TemporaryFile::setReservedHook(nullptr);
        TemporaryFile::setReservationMadeHook(nullptr);
    }
    // A second copy's destructor would lift the switches while the first is still in use.
    ForcedNamingWay(const ForcedNamingWay&) = delete;
    ForcedNamingWay& operator=(const ForcedNamingWay&) = delete;
};

// What a killed export may leave and the next one removes: a hidden file, or
// the empty reservation of a name.
bool isLeftOver(const QString& folder, const QString& name)
{
    // The dot is tested first, so a hidden file counts whatever it holds. A render whose title
    // begins with a dot would count as well.
    return name.startsWith(QLatin1Char('.')) || TemporaryFile::isReservation(QFile::encodeName(QDir(folder).filePath(name)));
}

QStringList leftOvers(const QString& folder)
{
    QStringList found;
    for (const QString& name : entries(folder)) {
        if (isLeftOver(folder, name))
            found << name;
    }
    return found;
}

// Left: 0.5, -0.25, 1.5, -1.5 (the last two beyond full scale); right: the same halved.
AudioBufferPtr probeBuffer()
{
    auto buffer = AudioBuffer::make(2, 4, 44100);
    const float left[] { 0.5f, -0.25f, 1.5f, -1.5f };
    for (int i = 0; i < 4; ++i) {
        buffer->channel(0)[i] = left[i];
        // The right channel peaks at 0.75 and stays within full scale, so clipping can show on the
        // left alone.
        buffer->channel(1)[i] = left[i] / 2;
    }
    return buffer;
}

} // namespace

TEST(AudioFileExport, EachFormatAndDepthWritesItsOwnFileAndReadsBack)
{
    ScopedPreferenceStore preferences;
    QTemporaryDir folder;
    struct Case {
        ExportFormat format;
        ExportBitDepth depth;
        const char* container; // "RIFF" or "FORM"
        const char* kind; // "WAVE", "AIFF" or "AIFC"
        int bits;
        bool isFloat;
    };
    // The plain AIFF form holds integer samples; the 32-bit float file is written as AIFC, which
    // also names its sample encoding.
    const Case cases[] {
        { ExportFormat::wav, ExportBitDepth::sixteen, "RIFF", "WAVE", 16, false },
        { ExportFormat::wav, ExportBitDepth::twentyFour, "RIFF", "WAVE", 24, false },
        { ExportFormat::wav, ExportBitDepth::thirtyTwoFloat, "RIFF", "WAVE", 32, true },
        { ExportFormat::aif, ExportBitDepth::sixteen, "FORM", "AIFF", 16, false },
        { ExportFormat::aif, ExportBitDepth::twentyFour, "FORM", "AIFF", 24, false },
        { ExportFormat::aif, ExportBitDepth::thirtyTwoFloat, "FORM", "AIFC", 32, true },
    };
    for (const Case& c : cases) {
        const std::string label = std::string(rawValue(c.format)) + " " + std::string(rawValue(c.depth));
        const QString path = exportRender(renderWith(probeBuffer()), folder.path(), c.format, c.depth, false);
        EXPECT_EQ(QFileInfo(path).suffix(), exportFileExtension(c.format)) << label;
        const QByteArray bytes = AudioFileTest::readAll(path);
        ASSERT_GE(bytes.size(), 12) << label;
        EXPECT_EQ(bytes.left(4), QByteArray(c.container)) << label;
        EXPECT_EQ(bytes.mid(8, 4), QByteArray(c.kind)) << label;

        // The first sample (left, 0.5) decoded with the format's byte order.
        const int bytesPerSample = c.bits / 8;
        double firstSample = 0;
        if (c.format == ExportFormat::wav) {
            const auto fmt = chunkBody(bytes, "fmt ", false);
            const auto data = chunkBody(bytes, "data", false);
            ASSERT_TRUE(fmt && data) << label;
            // In a WAV file format tag 1 means integer PCM and 3 means IEEE float. The channel
            // count follows at byte 2 and the bits per sample at byte 14.
            EXPECT_EQ(littleEndian(bytes, *fmt, 2), c.isFloat ? 3u : 1u) << label;
            EXPECT_EQ(littleEndian(bytes, *fmt + 2, 2), 2u) << label;
            EXPECT_EQ(littleEndian(bytes, *fmt + 14, 2), static_cast<uint32_t>(c.bits)) << label;
            const uint32_t raw = littleEndian(bytes, *data, bytesPerSample);
            // The raw value is unsigned, which works because this sample is positive. In 16 bits
            // 0.5 is stored as 16384, and 16384 / 32768 gives 0.5 again.
            firstSample = c.isFloat ? std::bit_cast<float>(raw) : static_cast<double>(raw) / (1u << (c.bits - 1));
        } else {
            const auto comm = chunkBody(bytes, "COMM", true);
            const auto ssnd = chunkBody(bytes, "SSND", true);
            ASSERT_TRUE(comm && ssnd) << label;
            EXPECT_EQ(bigEndian(bytes, *comm, 2), 2u) << label;
            // The sample size comes after two bytes of channel count and four of frame count. The
            // ten-byte sample rate follows it, which puts the AIFC encoding at byte 18.
            EXPECT_EQ(bigEndian(bytes, *comm + 6, 2), static_cast<uint32_t>(c.bits)) << label;
            if (c.isFloat) {
                EXPECT_EQ(bytes.mid(*comm + 18, 4).toLower(), QByteArray("fl32")) << label;
            }
            // The sound data begins after two four-byte fields, offset and block size.
            const uint32_t raw = bigEndian(bytes, *ssnd + 8, bytesPerSample);
            firstSample = c.isFloat ? std::bit_cast<float>(raw) : static_cast<double>(raw) / (1u << (c.bits - 1));
        }
        EXPECT_NEAR(firstSample, 0.5, 1e-4) << label;

        // Levels survive; values beyond full scale clip in integer files
        // instead of wrapping round, and stay as they are in float files.
        const AudioBufferPtr read = readAudioFile(path, 15);
        ASSERT_EQ(read->channelCount(), 2) << label;
        ASSERT_EQ(read->frameLength(), 4) << label;
        EXPECT_EQ(read->sampleRate(), 44100) << label;
        // One step of the integer format, about 0.00003 in 16 bits. Float files get a tolerance of
        // zero and have to match exactly.
        const double step = c.isFloat ? 0 : 1.0 / (1 << (c.bits - 1));
        const AudioBufferPtr expected = probeBuffer();
        for (int channel = 0; channel < 2; ++channel) {
            for (int i = 0; i < 4; ++i) {
                float want = expected->channel(channel)[i];
                // 1.5 is expected as 1, but the largest 16-bit value is 32767 / 32768, one step
                // lower. The slightly widened tolerance lets that pass, whereas a value wrapped
                // round to the negative side would be far off.
                if (!c.isFloat)
                    want = std::clamp(want, -1.0f, 1.0f);
                EXPECT_NEAR(read->channel(channel)[i], want, step * 1.01) << label << " channel " << channel << " frame " << i;
            }
        }
    }
    // All six renders share the title "bell", so the three files of each extension have to get
    // different names.
    EXPECT_EQ(entries(folder.path()).size(), 6);
}

TEST(AudioFileExport, ChannelsBecomeExactlyTwo)
{
    ScopedPreferenceStore preferences;
    QTemporaryDir folder;

    const AudioBufferPtr mono = TestSignals::ramp(1, 100, 48000, 1, 1000);
    for (int i = 0; i < 100; ++i)
        mono->channel(0)[i] /= 1000.0f;
    const AudioBufferPtr fromMono = readAudioFile(
        exportRender(renderWith(mono), folder.path(), ExportFormat::wav, ExportBitDepth::thirtyTwoFloat, false), 15);
    ASSERT_EQ(fromMono->channelCount(), 2);
    EXPECT_EQ(fromMono->sampleRate(), 48000);
    for (int i = 0; i < 100; ++i) {
        // Float samples pass through unchanged, so the copies are compared for equality. Both
        // channels of the file carry the mono sound at full level.
        ASSERT_EQ(fromMono->channel(0)[i], mono->channel(0)[i]);
        ASSERT_EQ(fromMono->channel(1)[i], mono->channel(0)[i]);
    }

    auto four = TestSignals::constant(4, 10, 44100, 0);
    // The channels hold 0.125, 0.25, 0.375 and 0.5. The file keeps the first two as they are; a
    // mix of all four would give other values.
    for (int c = 0; c < 4; ++c)
        std::fill(four->channel(c), four->channel(c) + 10, 0.125f * static_cast<float>(c + 1));
    const AudioBufferPtr fromFour = readAudioFile(
        exportRender(renderWith(four), folder.path(), ExportFormat::aif, ExportBitDepth::thirtyTwoFloat, false), 15);
    ASSERT_EQ(fromFour->channelCount(), 2);
    EXPECT_EQ(fromFour->channel(0)[5], 0.125f);
    EXPECT_EQ(fromFour->channel(1)[5], 0.25f);

    const AudioBufferPtr stereo = TestSignals::constant(2, 10, 44100, 0.5f);
    // A buffer that is already stereo comes back as the same object, without a copy. Mono gets a
    // new buffer, with the same frame capacity.
    EXPECT_EQ(stereoBuffer(stereo), stereo);
    EXPECT_NE(stereoBuffer(mono), mono);
    EXPECT_EQ(stereoBuffer(mono)->frameCapacity(), mono->frameCapacity());
}

TEST(AudioFileExport, NamesFollowTheTitleAndNeverOverwrite)
{
    for (const NamingWay& way : namingWays) {
        SCOPED_TRACE(way.name);
        ForcedNamingWay forced(way);
        // Made anew for each way, because the test changes the numbering position further down and
        // the next round expects the default again.
        ScopedPreferenceStore preferences;
        QTemporaryDir folder;
        SoundItem render = renderWith(TestSignals::constant(2, 10, 44100, 0.1f), QStringLiteral("kick"));
        render.numbers = { 1, 4 };

        QStringList names;
        for (int i = 0; i < 3; ++i)
            names << QFileInfo(exportRender(render, folder.path(), ExportFormat::wav, ExportBitDepth::sixteen, false)).fileName();
        // The numbers come first and are joined by dots. A taken name gets a counter that starts
        // at 2 and goes before the extension.
        EXPECT_EQ(names, (QStringList { "1.4.kick.wav", "1.4.kick (2).wav", "1.4.kick (3).wav" }));

        preferences.store().setValue("numberingPosition", "after");
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("kick.1.4.aif"))); // a folder takes the name too
        EXPECT_EQ(QFileInfo(exportRender(render, folder.path(), ExportFormat::aif, ExportBitDepth::sixteen, false)).fileName(),
            QStringLiteral("kick.1.4 (2).aif"));

        // Without numbers the title stands alone, wherever the preference would put them.
        render.numbers.clear();
        render.plainTitle = QStringLiteral("Sample 7");
        EXPECT_EQ(QFileInfo(exportRender(render, folder.path(), ExportFormat::aif, ExportBitDepth::sixteen, false)).fileName(),
            QStringLiteral("Sample 7.aif"));
        // Three wav files, the folder and two aif files. A hidden file left by one of the exports
        // would make it seven.
        EXPECT_EQ(entries(folder.path()).size(), 6) << entries(folder.path()).join(", ").toStdString();
    }
}

TEST(AudioFileExport, GenerationSubfolderIsMadeWithItsParents)
{
    ScopedPreferenceStore preferences;
    QTemporaryDir root;
    // Neither of the two folder levels exists yet, so the export has to create both before the
    // generation folder inside them.
    const QString folder = root.filePath(QStringLiteral("Tidewhelk - bell/deeper"));
    SoundItem render = renderWith(TestSignals::constant(2, 10, 44100, 0.1f));
    // The subfolder takes its name from the generation, and is used because the last argument of
    // exportRender() is true.
    render.generation = 2;
    const QString path = exportRender(render, folder, ExportFormat::wav, ExportBitDepth::sixteen, true);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).filePath(QStringLiteral("generation 2")));
    EXPECT_TRUE(QFileInfo::exists(path));

    // An existing folder is fine.
    EXPECT_NO_THROW(exportRender(render, folder, ExportFormat::wav, ExportBitDepth::sixteen, true));
}

TEST(AudioFileExport, TwoExportsRacingForOneNameEachGetTheirOwnFile)
{
    for (const NamingWay& way : namingWays) {
        SCOPED_TRACE(way.name);
        ForcedNamingWay forced(way);
        ScopedPreferenceStore preferences;
        QTemporaryDir folder;
        const SoundItem render = renderWith(TestSignals::sine(2, 44100, 44100, 440, 0.5f), QStringLiteral("race"));

        constexpr int perThread = 6;
        // Each thread appends to its own list, so the lists need no lock.
        std::vector<QString> paths[2];
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            // The index is captured by value because `t` changes while the threads are running.
            threads.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i)
                    paths[t].push_back(exportRender(render, folder.path(), ExportFormat::wav, ExportBitDepth::sixteen, false));
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        std::set<QString> distinct(paths[0].begin(), paths[0].end());
        distinct.insert(paths[1].begin(), paths[1].end());
        // If both threads had been given one name, the set would hold fewer than twelve paths. The
        // count of entries below also shows that no hidden file or reservation is left.
        EXPECT_EQ(distinct.size(), 2u * perThread);
        EXPECT_EQ(entries(folder.path()).size(), 2 * perThread);
        for (const QString& path : distinct) {
            const AudioBufferPtr read = readAudioFile(path, 15);
            // A whole second in each file shows that neither thread wrote into or replaced the
            // other's.
            EXPECT_EQ(read->frameLength(), 44100) << path.toStdString();
        }
    }
}

// Where a name is reserved with an empty file, another export that starts
// between the reservation being made and locked clears it as left over and
// takes the name itself. The first must then count the name as taken rather
// than rename its file over the other's.
TEST(AudioFileExport, AnExportStartingWhileANameIsReservedKeepsItsOwnFile)
{
    // The last way is the one that reserves names, so the hook is called in it alone.
    ForcedNamingWay forced(namingWays[3]);
    ScopedPreferenceStore preferences;
    QTemporaryDir folder;
    // Static, so that the hook, a lambda without captures, can reach them. They keep their values
    // between runs and are therefore set again here.
    static QString destination;
    static QString cutInPath;
    destination = folder.path();
    cutInPath.clear();
    TemporaryFile::setReservationMadeHook([](const char*) {
        // The export started inside the hook reserves a name too and calls the hook again. The "-"
        // set before it makes that inner call return at once; otherwise each export would start
        // another without end.
        if (!cutInPath.isEmpty())
            return;
        cutInPath = QStringLiteral("-");
        const SoundItem cutIn = renderWith(TestSignals::constant(2, 22050, 44100, 0.25f), QStringLiteral("race"));
        cutInPath = exportRender(cutIn, destination, ExportFormat::wav, ExportBitDepth::sixteen, false);
    });
    const SoundItem first = renderWith(TestSignals::constant(2, 44100, 44100, 0.5f), QStringLiteral("race"));
    const QString firstPath = exportRender(first, folder.path(), ExportFormat::wav, ExportBitDepth::sixteen, false);
    TemporaryFile::setReservationMadeHook(nullptr);

    // A remaining "-" would mean that the inner export started but gave no path.
    ASSERT_NE(cutInPath.toStdString(), "-");
    EXPECT_NE(firstPath.toStdString(), cutInPath.toStdString());
    EXPECT_EQ(entries(folder.path()).size(), 2);
    // The two sounds differ in length, one second and half a second, so the lengths show which
    // sound each file holds and that neither took the other's place.
    EXPECT_EQ(readAudioFile(firstPath, 15)->frameLength(), 44100);
    EXPECT_EQ(readAudioFile(cutInPath, 15)->frameLength(), 22050);
}

TEST(AudioFileExport, UnsafeTitlesStayInsideTheFolder)
{
    ScopedPreferenceStore preferences;
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("out"));
    struct Case {
        QString title;
        QString fileName;
    };
    // Slashes, colons and the NUL character become hyphens, so a title cannot lead into another
    // folder. Dots may stay, because the added extension turns ".." into "...wav", an ordinary
    // name. The NUL title is given with its length of 8, as the text would otherwise end after
    // "nul".
    const Case cases[] {
        { QStringLiteral("../escape"), QStringLiteral("..-escape.wav") },
        { QStringLiteral("/etc/passwd"), QStringLiteral("-etc-passwd.wav") },
        { QStringLiteral(".."), QStringLiteral("...wav") },
        { QStringLiteral("."), QStringLiteral("..wav") },
        { QStringLiteral("  padded  "), QStringLiteral("  padded  .wav") }, // only a source folder is trimmed
        { QStringLiteral("a:b"), QStringLiteral("a-b.wav") },
        { QString::fromUtf16(u"nul\0byte", 8), QStringLiteral("nul-byte.wav") },
    };
    for (const Case& c : cases) {
        const QString path = exportRender(renderWith(TestSignals::constant(2, 4, 44100, 0), c.title), folder,
            ExportFormat::wav, ExportBitDepth::sixteen, false);
        EXPECT_EQ(QFileInfo(path).fileName(), c.fileName) << c.title.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
    // Lists the parent folder: a title that climbed out of "out" would have left a second entry
    // here.
    EXPECT_EQ(entries(root.path()), QStringList { QStringLiteral("out") });

    struct FolderCase {
        QString source;
        std::optional<QString> folder;
    };
    // A folder gets no extension, so "." and ".." would still mean the folder itself and its
    // parent. After trimming, those and an empty name give no folder name at all.
    for (const FolderCase& c : { FolderCase { QStringLiteral("Pads/Strings: Warm "), QStringLiteral("Pads-Strings- Warm") },
             FolderCase { QStringLiteral(" .. "), std::nullopt }, FolderCase { QStringLiteral("."), std::nullopt },
             FolderCase { QStringLiteral("   "), std::nullopt }, FolderCase { QStringLiteral("../x"), QStringLiteral("..-x") } })
        EXPECT_EQ(exportFolderName(c.source), c.folder) << c.source.toStdString();
}

TEST(AudioFileExport, FailuresLeaveNoFileBehind)
{
    ScopedPreferenceStore preferences;
    QTemporaryDir root;

    // A render without audio touches nothing.
    SoundItem silent = renderWith(nullptr);
    // With a generation set and the subfolder asked for, a folder would appear if the missing
    // buffer were noticed only after the folders had been made.
    silent.generation = 1;
    const QString untouched = root.filePath(QStringLiteral("never"));
    try {
        exportRender(silent, untouched, ExportFormat::wav, ExportBitDepth::sixteen, true);
        ADD_FAILURE() << "no error";
    } catch (const AudioFileExportError& error) {
        EXPECT_EQ(error.kind(), AudioFileExportError::Kind::missingBuffer);
        EXPECT_STREQ(error.what(), "missingBuffer");
    }
    EXPECT_FALSE(QFileInfo::exists(untouched));

    // A folder that cannot be made says which and why: one in the way of a
    // plain file, one in a folder the user may not write.
    ASSERT_TRUE(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(AudioFileTest::writeAll(root.filePath(QStringLiteral("plain file")), "x"));
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("locked")));
    // Readable but not writable, so making a subfolder in it fails.
    ASSERT_TRUE(QFile::setPermissions(root.filePath(QStringLiteral("locked")),
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    struct FolderCase {
        QString folder;
        bool generationSubfolder;
        std::string message;
    };
    // The message names the folder that could not be made and not the whole path. The system's
    // reasons differ: in the first case a plain file stands where a parent folder is needed, in
    // the second the write permission is missing.
    const FolderCase folderCases[] {
        { root.filePath(QStringLiteral("plain file/sub")), false, "The folder \"sub\" could not be made: Not a directory." },
        { root.filePath(QStringLiteral("locked")), true,
            "The folder \"generation 1\" could not be made: Permission denied." },
    };
    SoundItem toned = renderWith(TestSignals::constant(2, 4, 44100, 0));
    toned.generation = 1;
    for (const FolderCase& c : folderCases) {
        // Root passes over permission bits, so the "locked" case needs an ordinary user. The scope
        // is one round of the loop, and ordinary access returns after it.
        UnprivilegedFileAccess asUser;
        try {
            exportRender(toned, c.folder, ExportFormat::aif, ExportBitDepth::sixteen, c.generationSubfolder);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }

    // A format libsndfile refuses (no sample rate), and a write cut short by
    // the file size limit (as by a full disk): each writer reports its own
    // error, with the system's reason where the system refused, and no file
    // is left.
    const QString folder = root.filePath(QStringLiteral("out"));
    // Made beforehand, so that the listing after each case shows an existing folder that is empty.
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        AudioBufferPtr buffer;
        ExportFormat format;
        ExportBitDepth depth;
        bool limitFileSize;
    };
    // 441000 stereo frames take at least 1764000 bytes in 16 bits, far more than the limit of
    // 65536 set below, so the write is cut off partway. The other cases are short and fail on
    // their sample rate of zero.
    const Case cases[] {
        { "aif 16 without rate", TestSignals::constant(2, 4, 0, 0.1f), ExportFormat::aif, ExportBitDepth::sixteen, false },
        { "aif 24 without rate", TestSignals::constant(2, 4, 0, 0.1f), ExportFormat::aif, ExportBitDepth::twentyFour, false },
        { "wav float without rate", TestSignals::constant(2, 4, 0, 0.1f), ExportFormat::wav, ExportBitDepth::thirtyTwoFloat, false },
        { "aif 16 too long", TestSignals::constant(2, 441000, 44100, 0.1f), ExportFormat::aif, ExportBitDepth::sixteen, true },
        { "wav 24 too long", TestSignals::constant(2, 441000, 44100, 0.1f), ExportFormat::wav, ExportBitDepth::twentyFour, true },
        { "aif float too long", TestSignals::constant(2, 441000, 44100, 0.1f), ExportFormat::aif, ExportBitDepth::thirtyTwoFloat, true },
    };
    for (const Case& c : cases) {
        // Optional, so that the limit exists only in the cases that need it. It is lifted again
        // before the folder is checked and before the next case begins.
        std::optional<FileSizeLimit> full;
        if (c.limitFileSize)
            full.emplace(64 * 1024);
        // The integer aif files report an AudioFileExportError, the wav files and the float aif an
        // AudioFileError. Each handler checks that the case really belongs to it.
        const bool expectsExportError = c.format == ExportFormat::aif && c.depth != ExportBitDepth::thirtyTwoFloat;
        try {
            exportRender(renderWith(c.buffer), folder, c.format, c.depth, false);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const AudioFileExportError& error) {
            EXPECT_TRUE(expectsExportError) << c.what;
            EXPECT_EQ(error.kind(), AudioFileExportError::Kind::cannotWrite) << c.what;
            EXPECT_NE(error.status(), 0) << c.what;
            EXPECT_EQ(std::string(error.what()),
                "cannotWrite(" + std::to_string(error.status()) + ")" + (c.limitFileSize ? ": File too large" : ""))
                << c.what;
            // Status 2 is libsndfile's code for an error from the system. It has to appear exactly
            // when the file size limit stopped the write, and not when the format was refused.
            EXPECT_EQ(error.status() == 2, c.limitFileSize) << c.what;
        } catch (const AudioFileError& error) {
            EXPECT_FALSE(expectsExportError) << c.what;
            EXPECT_EQ(error.kind(), AudioFileError::Kind::cannotWrite) << c.what;
            if (c.limitFileSize) {
                EXPECT_STREQ(error.what(), "File too large") << c.what;
            }
        }
        full.reset();
        EXPECT_TRUE(entries(folder).isEmpty()) << c.what << ": " << entries(folder).join(", ").toStdString();
    }
}

// Export All killed at twenty moments, from its first bytes to its last
// render: every file under a render's name is whole (no cut file that looks
// like a render), and nothing else is left; without unnamed files a hidden
// one may stay, which the next export into the folder removes.
TEST(AudioFileExport, AnExportKilledAtAnyMomentLeavesOnlyWholeFiles)
{
    ScopedPreferenceStore preferences;
    constexpr int moments = 20;
    constexpr int64_t frames = 44100;
    std::vector<SoundItem> renders;
    QStringList names;
    for (int index = 1; index <= 8; ++index) {
        SoundItem render = renderWith(TestSignals::sine(2, frames, 44100, 110.0 * index, 0.5f), QStringLiteral("tone"));
        // The index is part of the name, so the eight renders get eight different names and no
        // counter is needed.
        render.numbers = { 1, index };
        renders.push_back(std::move(render));
        names << QStringLiteral("1.%1.tone.aif").arg(index);
    }
    // Errors become a return value, because this function also runs in the child process, where no
    // test could catch them.
    const auto exportAll = [&renders](const QString& folder) {
        try {
            for (const SoundItem& render : renders)
                exportRender(render, folder, ExportFormat::aif, ExportBitDepth::sixteen, false);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    // The size of one undisturbed Export All. It is the measure for the moments below: each one is
    // a twentieth of these bytes further on.
    uint64_t total = 0;
    {
        QTemporaryDir whole;
        ASSERT_TRUE(exportAll(whole.path()));
        for (const QString& name : names)
            total += static_cast<uint64_t>(QFileInfo(QDir(whole.path()).filePath(name)).size());
    }

    for (const NamingWay& way : namingWays) {
        SCOPED_TRACE(way.name);
        ForcedNamingWay forced(way);
        const bool unnamed = way.unnamedFiles;
        int leftBehind = 0;
        for (int moment = 1; moment <= moments; ++moment) {
            SCOPED_TRACE(moment);
            QTemporaryDir folder;
            {
                WriterChild child([&] { return exportAll(folder.path()); });
                ASSERT_TRUE(child.started());
                // Multiplies before dividing, so that whole numbers do not lose the fraction:
                // moment 1 is a twentieth of all bytes, about 70 KB and so still inside the first
                // file, and moment 20 is all of them.
                child.killAfterWriting(total * static_cast<uint64_t>(moment) / moments);
            }
            const QStringList hidden = leftOvers(folder.path());
            for (const QString& name : entries(folder.path())) {
                // Left-overs may be cut, so they are kept out of the check for whole files and
                // looked at afterwards.
                if (hidden.contains(name))
                    continue;
                EXPECT_TRUE(names.contains(name)) << name.toStdString();
                const AudioBufferPtr read = readAudioFile(QDir(folder.path()).filePath(name), 15);
                EXPECT_EQ(read->frameLength(), frames) << name.toStdString() << " is cut";
            }
            // A file without a name disappears with the process that held it open, so nothing may
            // be left in this way.
            if (unnamed) {
                EXPECT_TRUE(hidden.isEmpty()) << hidden.join(' ').toStdString();
            }
            if (!hidden.isEmpty()) {
                ++leftBehind;
                // The first render's name may already be taken, in which case the export counts
                // on. What matters here is that it clears away the left-overs first.
                exportRender(renders[0], folder.path(), ExportFormat::aif, ExportBitDepth::sixteen, false);
                EXPECT_EQ(leftOvers(folder.path()), QStringList()) << "stays after the next export";
            }
        }
        // Guards the test itself: if no kill had hit a file being written, the checks above would
        // have passed without testing anything.
        if (!unnamed) {
            EXPECT_GT(leftBehind, 0) << "no kill fell while a file was written";
        }
    }
}

// Killed between reserving a name and renaming the render over it, the one
// moment the reserved-name way has an empty file under a render's name: the
// next export into the folder removes it with the hidden file, and takes the
// name itself.
TEST(AudioFileExport, AnExportKilledWithANameReservedLeavesItToTheNextExport)
{
    ScopedPreferenceStore preferences;
    ForcedNamingWay forced(namingWays[3]);
    QTemporaryDir folder;
    const SoundItem render = renderWith(TestSignals::sine(2, 4410, 44100, 440, 0.5f));
    {
        WriterChild child([&] {
            // Set inside the child, so that the parent's own exports run without it. SIGKILL
            // cannot be caught, so no destructor gets to clean up, just as in a real kill.
            TemporaryFile::setReservedHook([] { ::raise(SIGKILL); });
            exportRender(render, folder.path(), ExportFormat::wav, ExportBitDepth::sixteen, false);
            return true;
        });
        ASSERT_TRUE(child.started());
        const int status = child.wait();
        // The hook must really have been reached; a child that ended by itself would have left a
        // finished file.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    const QStringList left = leftOvers(folder.path());
    // The hidden file with the sound and the empty file that reserves "bell.wav".
    ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("bell.wav")));
    EXPECT_EQ(QFileInfo(QDir(folder.path()).filePath(QStringLiteral("bell.wav"))).size(), 0);

    // A user's own empty file is no reservation and stays.
    ASSERT_TRUE(AudioFileTest::writeAll(QDir(folder.path()).filePath(QStringLiteral("empty.wav")), ""));
    const QString path = exportRender(render, folder.path(), ExportFormat::wav, ExportBitDepth::sixteen, false);
    // The name itself and not "bell (2).wav": the reservation was cleared and its name is free
    // again.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("bell.wav"));
    EXPECT_EQ(readAudioFile(path, 15)->frameLength(), 4410);
    EXPECT_EQ(entries(folder.path()), (QStringList { "bell.wav", "empty.wav" }));
}

// Export All of a generation onto a FAT or exFAT volume, as on a USB stick or
// an SD card: every render lands whole in its "generation N" folder, a second
// export counts "(2)" names, and an export killed at its reservation leaves
// nothing the next export does not remove.
class AudioFileExportOnVolume : public ::testing::TestWithParam<FuseVolume::Kind> { };

TEST_P(AudioFileExportOnVolume, ExportAllLandsWholeAndCountsNames)
{
    // Declared before the volume, so that the volume is taken down first and its folder removed
    // afterwards.
    QTemporaryDir work;
    FuseVolume volume(GetParam(), work.path());
    // A volume that should have worked but did not fails the test, while a machine that cannot
    // mount one skips it.
    ASSERT_TRUE(volume.failure().isEmpty()) << volume.failure().toStdString();
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason().toStdString();

    ScopedPreferenceStore preferences;
    const QString output = QDir(volume.mountPoint()).filePath(QStringLiteral("Tidewhelk - bell"));
    std::vector<SoundItem> generation;
    for (int index = 1; index <= 3; ++index) {
        SoundItem render = renderWith(TestSignals::sine(2, 22050, 44100, 220.0 * index, 0.5f));
        render.generation = 2;
        render.numbers = { 2, index };
        generation.push_back(std::move(render));
    }
    const auto exportAll = [&] {
        QStringList names;
        for (const SoundItem& render : generation)
            names << QFileInfo(exportRender(render, output, ExportFormat::aif, ExportBitDepth::sixteen, true)).fileName();
        return names;
    };
    EXPECT_EQ(exportAll(), (QStringList { "2.1.bell.aif", "2.2.bell.aif", "2.3.bell.aif" }));
    // The first round holds all three plain names, so each render counts on separately and gets
    // "(2)".
    EXPECT_EQ(exportAll(), (QStringList { "2.1.bell (2).aif", "2.2.bell (2).aif", "2.3.bell (2).aif" }));
    const QString folder = QDir(output).filePath(QStringLiteral("generation 2"));
    const QStringList written = entries(folder);
    EXPECT_EQ(written.size(), 6) << written.join(", ").toStdString();
    for (const QString& name : written) {
        const AudioBufferPtr read = readAudioFile(QDir(folder).filePath(name), 15);
        EXPECT_EQ(read->frameLength(), 22050) << name.toStdString();
    }

    // A file system that renames without replacing (vfat and exfat in the
    // kernel) never reserves, and the child's export then ends by itself.
    bool killed = false;
    {
        WriterChild child([&] {
            TemporaryFile::setReservedHook([] { ::raise(SIGKILL); });
            exportAll();
            return true;
        });
        ASSERT_TRUE(child.started());
        const int status = child.wait();
        // Tells which way the file system took: killed means that a name was reserved, a normal
        // end that it was not needed.
        killed = WIFSIGNALED(status);
    }
    // A killed child left at most a reservation for "(3)", which the next export clears and uses.
    // A child that finished has taken the "(3)" names, so the next export gets "(4)".
    const int next = killed ? 3 : 4;
    EXPECT_EQ(exportAll(),
        (QStringList { QStringLiteral("2.1.bell (%1).aif").arg(next), QStringLiteral("2.2.bell (%1).aif").arg(next),
            QStringLiteral("2.3.bell (%1).aif").arg(next) }));
    EXPECT_EQ(leftOvers(folder), QStringList());
    // Three files for each round that counts: nine after a kill, twelve otherwise.
    EXPECT_EQ(entries(folder).size(), 3 * next) << entries(folder).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(FileSystems, AudioFileExportOnVolume,
    ::testing::Values(FuseVolume::Kind::fat, FuseVolume::Kind::exfat),
    [](const ::testing::TestParamInfo<FuseVolume::Kind>& kind) { return std::string(FuseVolume::name(kind.param)); });

// New files and folders get 0644 and 0755 under a start umask of 022, however
// a library has left the mask since.
TEST(AudioFileExport, NewFilesAndFoldersFollowTheStartUmask)
{
    ScopedPreferenceStore preferences;
    const mode_t previous = ::umask(022);
    // Records 022 as the start mask before the next line changes it to 077, as a library might. An
    // export that followed the current mask would create 0600 and 0700.
    ProcessUmask::rememberAtStart();
    ::umask(077);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Tidewhelk - bell"));
    SoundItem render = renderWith(TestSignals::constant(2, 10, 44100, 0.1f));
    render.generation = 1;
    const QString path = exportRender(render, folder, ExportFormat::wav, ExportBitDepth::sixteen, true);
    const auto modeOf = [](const QString& file) {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
        // Keeps the permission bits and drops the file type, which st_mode carries as well.
        return status.st_mode & 07777;
    };
    // A new file starts from 0666 and a folder from 0777; taking away 022 leaves 0644 and 0755.
    // The parent folder is checked too, since the export made both levels.
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(modeOf(QDir(folder).filePath(QStringLiteral("generation 1"))), 0755u);
    EXPECT_EQ(modeOf(folder), 0755u);
    ::umask(previous);
    // The remembered mask is process-wide, so it is taken again from the restored one; otherwise
    // later tests would go on with 022.
    ProcessUmask::rememberAtStart();
}
