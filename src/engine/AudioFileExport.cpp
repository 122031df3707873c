/*
 * Turns a rendered sound into a finished WAV or AIFF file. The sound is made stereo, interleaved
 * in chunks and passed to libsndfile, whose output comes back through the callbacks here into a
 * temporary file's descriptor; the file gets its name last. The callbacks and the write loop share
 * one ExportFile, whose recorded errno takes precedence over libsndfile's own status. Two thin
 * writers choose the sample format and turn a returned failure into the exception type of their
 * format.
 */
#include "engine/AudioFileExport.h"

#include "core/FolderMaker.h"
#include "core/ProcessUmask.h"
#include "core/TemporaryFile.h"
#include "engine/AudioFileError.h"
#include "engine/AudioFileExportError.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returned by writeFrames rather than thrown, so that each of its two callers can throw its own
// exception type. A nonzero systemError makes both of them use the errno's text instead of
// libsndfile's message.
struct WriteFailure {
    int status; // libsndfile's
    std::string message; // libsndfile's
    int systemError = 0; // the errno behind it, when the system refused
};

// The file libsndfile writes through. Its virtual I/O does not notice a short
// write, so the first system error is kept here and checked after each step.
struct ExportFile {
    // Borrowed: nothing that works on an ExportFile closes it, so its owner must stay open until
    // writing has ended.
    int descriptor;
    // The errno of the first refused write, 0 until then. It is never reset, and once set,
    // exportFileWrite writes nothing more.
    int error = 0;
};

sf_count_t exportFileLength(void* user)
{
    struct stat status {};
    if (::fstat(static_cast<ExportFile*>(user)->descriptor, &status) != 0)
        return -1;
    return static_cast<sf_count_t>(status.st_size);
}

sf_count_t exportFileSeek(sf_count_t offset, int whence, void* user)
{
    return static_cast<sf_count_t>(::lseek(static_cast<ExportFile*>(user)->descriptor, static_cast<off_t>(offset), whence));
}

sf_count_t exportFileTell(void* user)
{
    return static_cast<sf_count_t>(::lseek(static_cast<ExportFile*>(user)->descriptor, 0, SEEK_CUR));
}

// Repeats partial reads until `count` bytes are there. End of file and a read error both end the
// loop, and the caller sees either as a short count.
sf_count_t exportFileRead(void* data, sf_count_t count, void* user)
{
    auto& file = *static_cast<ExportFile*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(file.descriptor, static_cast<char*>(data) + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

// Repeats partial writes until all bytes are out: if 100 bytes are asked for and 60 are taken, the
// next call starts at byte 60. An interrupted call is tried again; another failure stays in
// `file.error`, and the count returned is what was written before it.
sf_count_t exportFileWrite(const void* data, sf_count_t count, void* user)
{
    auto& file = *static_cast<ExportFile*>(user);
    sf_count_t done = 0;
    while (done < count && file.error == 0) {
        const ssize_t written
            = ::write(file.descriptor, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is recorded as a full disk; without that the
        // loop would go round for ever.
        if (written < 0)
            file.error = errno;
        else if (written == 0)
            file.error = ENOSPC;
        else
            done += written;
    }
    return done;
}

// Rounds to the nearest whole rate, so 44100.4 becomes 44100. The test is written so that a NaN
// fails it too, and rates below 1 or above INT_MAX never reach the conversion.
int sndfileSampleRate(double sampleRate)
{
    // libsndfile refuses a rate of 0, which is what a rate it cannot hold becomes.
    if (!(sampleRate >= 1 && sampleRate <= INT_MAX))
        return 0;
    return static_cast<int>(std::lround(sampleRate));
}

WriteFailure systemFailure(int error)
{
    return WriteFailure { SF_ERR_SYSTEM, std::strerror(error), error };
}

// Writes every frame of the buffer through libsndfile into an open, empty file.
std::optional<WriteFailure> writeFrames(ExportFile& output, const AudioBuffer& buffer, int format, bool clip)
{
    // The callbacks must stand in the order of SF_VIRTUAL_IO's fields: length, seek, read, write,
    // tell.
    SF_VIRTUAL_IO io { &exportFileLength, &exportFileSeek, &exportFileRead, &exportFileWrite, &exportFileTell };
    SF_INFO info {};
    info.samplerate = sndfileSampleRate(buffer.sampleRate());
    info.channels = buffer.channelCount();
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &output);
    if (!file) {
        if (output.error)
            return systemFailure(output.error);
        return WriteFailure { sf_error(nullptr), sf_strerror(nullptr) };
    }
    // Without clipping, a float sample beyond full scale can wrap round to the opposite sign when
    // converted to an integer. Set before the first frame, as it affects only later writes.
    if (clip)
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    // One chunk's memory serves the whole sound: 10000 frames go out as 4096, 4096 and 1808. A
    // buffer without frames skips the loop and still gets a valid header.
    constexpr int64_t chunkFrames = 4096;
    const int channels = buffer.channelCount();
    std::vector<float> interleaved(static_cast<size_t>(chunkFrames * channels));
    for (int64_t first = 0; first < buffer.frameLength(); first += chunkFrames) {
        const int64_t count = std::min(chunkFrames, buffer.frameLength() - first);
        for (int c = 0; c < channels; ++c) {
            const float* samples = buffer.channel(c) + first;
            for (int64_t i = 0; i < count; ++i)
                interleaved[static_cast<size_t>(i * channels + c)] = samples[i];
        }
        if (sf_writef_float(file, interleaved.data(), count) != count || output.error) {
            // Status and message are copied before sf_close, which frees the handle they are read
            // from.
            WriteFailure failure { sf_error(file), sf_strerror(file), output.error };
            // A short count without a libsndfile error would otherwise be reported with the status
            // for success.
            if (failure.status == SF_ERR_NO_ERROR || output.error)
                failure.status = SF_ERR_SYSTEM;
            sf_close(file);
            return failure;
        }
    }
    // Closing still writes, since the header is completed with the final lengths, so both kinds of
    // error are checked once more afterwards.
    const int closeStatus = sf_close(file);
    if (output.error)
        return systemFailure(output.error);
    if (closeStatus != SF_ERR_NO_ERROR)
        return WriteFailure { closeStatus, sf_error_number(closeStatus) };
    return std::nullopt;
}

// The WAV writer and the float AIFF writer; failures come as AudioFileError,
// with the system's reason when the system refused.
void writeGeneral(ExportFile& output, const AudioBuffer& buffer, ExportFormat format, ExportBitDepth bitDepth)
{
    int sampleFormat = SF_FORMAT_PCM_16;
    if (bitDepth == ExportBitDepth::twentyFour)
        sampleFormat = SF_FORMAT_PCM_24;
    else if (bitDepth == ExportBitDepth::thirtyTwoFloat)
        sampleFormat = SF_FORMAT_FLOAT;
    const int container = format == ExportFormat::wav ? SF_FORMAT_WAV : SF_FORMAT_AIFF;
    // Only the integer formats are clipped; float samples above full scale are kept as they are.
    if (auto failure = writeFrames(output, buffer, container | sampleFormat, sampleFormat != SF_FORMAT_FLOAT))
        throw AudioFileError(AudioFileError::Kind::cannotWrite,
            failure->systemError ? std::strerror(failure->systemError) : failure->message, failure->status);
}

// Big-endian signed integer AIFF of `bits` (16 or 24) bits; failures come as
// AudioFileExportError::cannotWrite with libsndfile's status and the system's
// reason.
void writeIntegerAIFF(ExportFile& output, const AudioBuffer& buffer, int bits)
{
    const int sampleFormat = bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16;
    if (auto failure = writeFrames(output, buffer, SF_FORMAT_AIFF | sampleFormat, true))
        throw AudioFileExportError::cannotWrite(
            failure->status, failure->systemError ? std::strerror(failure->systemError) : std::string());
}

} // namespace

QString exportFileExtension(ExportFormat format)
{
    return format == ExportFormat::wav ? QStringLiteral("wav") : QStringLiteral("aif");
}

QString exportSafeName(const QString& name)
{
    // Each replacement is one character for one, so different names can become equal: "a/b" and
    // "a:b" both give "a-b".
    QString safe = name;
    for (QChar& character : safe) {
        if (character == QLatin1Char('/') || character == QLatin1Char(':') || character == QChar(0))
            character = QLatin1Char('-');
    }
    return safe;
}

std::optional<QString> exportFolderName(const QString& sourceName)
{
    // Trimmed before the test, so " .. " is refused as well, while "../a" has already become the
    // harmless "..-a".
    const QString safe = exportSafeName(sourceName).trimmed();
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return std::nullopt;
    return safe;
}

AudioBufferPtr stereoBuffer(const AudioBufferPtr& buffer)
{
    if (!buffer || buffer->channelCount() == 2 || buffer->channelCount() == 0)
        return buffer;
    auto stereo = std::make_shared<AudioBuffer>(2, buffer->frameCapacity(), buffer->sampleRate());
    stereo->setFrameLength(buffer->frameLength());
    const int64_t frames = buffer->frameLength();
    std::copy(buffer->channel(0), buffer->channel(0) + frames, stereo->channel(0));
    // A mono sound supplies its only channel twice; with three or more channels, the second one is
    // the right.
    const int rightSource = buffer->channelCount() >= 2 ? 1 : 0;
    std::copy(buffer->channel(rightSource), buffer->channel(rightSource) + frames, stereo->channel(1));
    return stereo;
}

QString exportRender(const SoundItem& render, const QString& folder, ExportFormat format, ExportBitDepth bitDepth,
    bool generationSubfolder)
{
    if (!render.buffer)
        throw AudioFileExportError::missingBuffer();

    QString destination = folder;
    if (generationSubfolder)
        destination = QDir(folder).filePath(QStringLiteral("generation %1").arg(render.generation));
    if (const std::optional<FolderMaker::Failure> failure = FolderMaker::makePath(destination)) {
        throw std::runtime_error(QStringLiteral("The folder \"%1\" could not be made: %2.")
                                     .arg(failure->folderName, QString::fromLocal8Bit(std::strerror(failure->error)))
                                     .toStdString());
    }

    const AudioBufferPtr stereo = stereoBuffer(render.buffer);
    const QString title = render.numbers.empty()
        ? render.plainTitle
        : SoundItem::numberedTitle(render.numbers, render.rootTitle, AppSettings::numberingPosition());
    const bool integerAIFF = format == ExportFormat::aif && bitDepth != ExportBitDepth::thirtyTwoFloat;
    // A failure of the file itself, in the form of the writer that would have written it.
    const auto systemRefused = [integerAIFF](int error) {
        if (integerAIFF)
            throw AudioFileExportError::cannotWrite(SF_ERR_SYSTEM, std::strerror(error));
        throw AudioFileError(AudioFileError::Kind::cannotWrite, std::strerror(error), SF_ERR_SYSTEM);
    };

    // Written whole before it has a name, so that no reader (and no kill
    // meanwhile) ever finds a cut file under a render's name.
    TemporaryFile file;
    // Made in the destination folder itself, because a file can be linked or renamed only within
    // one file system.
    if (const int error = file.open(QFile::encodeName(destination), "tw-export", ProcessUmask::newFileMode()))
        systemRefused(error);
    ExportFile output { file.descriptor() };
    if (integerAIFF)
        writeIntegerAIFF(output, *stereo, bitDepth == ExportBitDepth::twentyFour ? 24 : 16);
    else
        writeGeneral(output, *stereo, format, bitDepth);

    // The first free name: naming never replaces what has a name, so neither
    // an existing file nor a second export at the same time is overwritten.
    // Anything already there, a folder included, counts as taken.
    const QString baseName = exportSafeName(title);
    const QString extension = exportFileExtension(format);
    // For a title "Reef" the names tried are "Reef.wav", "Reef (2).wav", "Reef (3).wav" and so on.
    // The samples are already written, so a taken name costs only another naming attempt.
    for (int k = 1; k < INT_MAX; ++k) {
        const QString name = k == 1 ? baseName + QLatin1Char('.') + extension
                                    : baseName + QStringLiteral(" (%1).").arg(k) + extension;
        const QString path = QDir(destination).filePath(name);
        const QByteArray encodedPath = QFile::encodeName(path);
        const int error = file.nameAs(encodedPath);
        if (error == EEXIST)
            continue;
        if (error != 0)
            systemRefused(error);
        // Some file systems report a failed write only at close, when the file already has its
        // name; the name is then removed, so that no incomplete file stays behind under it.
        if (const int closeError = file.close()) {
            ::unlink(encodedPath.constData());
            systemRefused(closeError);
        }
        return path;
    }
    // Reached only when every number was taken. systemRefused throws on both of its paths, so the
    // return below only satisfies the function's type.
    systemRefused(EEXIST);
    return {};
}
