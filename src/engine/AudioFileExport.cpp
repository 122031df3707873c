#include "engine/AudioFileExport.h"

#include "engine/AudioFileError.h"
#include "engine/AudioFileExportError.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct WriteFailure {
    int status;
    std::string message;
};

std::filesystem::path fileSystemPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

int sndfileSampleRate(double sampleRate)
{
    // libsndfile refuses a rate of 0, which is what a rate it cannot hold becomes.
    if (!(sampleRate >= 1 && sampleRate <= INT_MAX))
        return 0;
    return static_cast<int>(std::lround(sampleRate));
}

// Writes every frame of the buffer through libsndfile into an open, empty file.
std::optional<WriteFailure> writeFrames(int fd, const AudioBuffer& buffer, int format, bool clip)
{
    SF_INFO info {};
    info.samplerate = sndfileSampleRate(buffer.sampleRate());
    info.channels = buffer.channelCount();
    info.format = format;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file)
        return WriteFailure { sf_error(nullptr), sf_strerror(nullptr) };
    if (clip)
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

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
        if (sf_writef_float(file, interleaved.data(), count) != count) {
            WriteFailure failure { sf_error(file), sf_strerror(file) };
            if (failure.status == SF_ERR_NO_ERROR)
                failure.status = SF_ERR_SYSTEM;
            sf_close(file);
            return failure;
        }
    }
    const int closeStatus = sf_close(file);
    if (closeStatus != SF_ERR_NO_ERROR)
        return WriteFailure { closeStatus, sf_error_number(closeStatus) };
    return std::nullopt;
}

// The WAV writer and the float AIFF writer; failures come as AudioFileError.
void writeGeneral(int fd, const AudioBuffer& buffer, ExportFormat format, ExportBitDepth bitDepth)
{
    int sampleFormat = SF_FORMAT_PCM_16;
    if (bitDepth == ExportBitDepth::twentyFour)
        sampleFormat = SF_FORMAT_PCM_24;
    else if (bitDepth == ExportBitDepth::thirtyTwoFloat)
        sampleFormat = SF_FORMAT_FLOAT;
    const int container = format == ExportFormat::wav ? SF_FORMAT_WAV : SF_FORMAT_AIFF;
    if (auto failure = writeFrames(fd, buffer, container | sampleFormat, sampleFormat != SF_FORMAT_FLOAT))
        throw AudioFileError(AudioFileError::Kind::cannotWrite, failure->message, failure->status);
}

// Big-endian signed integer AIFF of `bits` (16 or 24) bits; failures come as
// AudioFileExportError::cannotWrite with libsndfile's status.
void writeIntegerAIFF(int fd, const AudioBuffer& buffer, int bits)
{
    const int sampleFormat = bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16;
    if (auto failure = writeFrames(fd, buffer, SF_FORMAT_AIFF | sampleFormat, true))
        throw AudioFileExportError::cannotWrite(failure->status);
}

// Creates the first free "base.ext", "base (2).ext", … exclusively and returns
// its path and open descriptor. Anything already there, a folder included,
// counts as taken.
std::pair<QString, int> createFreeFile(const QString& folder, const QString& baseName, const QString& extension)
{
    for (int k = 1; k < INT_MAX; ++k) {
        const QString name = k == 1 ? baseName + QLatin1Char('.') + extension
                                    : baseName + QStringLiteral(" (%1).").arg(k) + extension;
        const QString path = QDir(folder).filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return { path, fd };
        if (errno != EEXIST)
            throw std::filesystem::filesystem_error("cannot create the export file", fileSystemPath(path),
                std::error_code(errno, std::generic_category()));
    }
    throw std::filesystem::filesystem_error("no free export file name", fileSystemPath(folder),
        std::make_error_code(std::errc::file_exists));
}

} // namespace

QString exportFileExtension(ExportFormat format)
{
    return format == ExportFormat::wav ? QStringLiteral("wav") : QStringLiteral("aif");
}

QString exportSafeName(const QString& name)
{
    QString safe = name;
    for (QChar& character : safe) {
        if (character == QLatin1Char('/') || character == QLatin1Char(':') || character == QChar(0))
            character = QLatin1Char('-');
    }
    return safe;
}

std::optional<QString> exportFolderName(const QString& sourceName)
{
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
    std::filesystem::create_directories(fileSystemPath(destination));

    const AudioBufferPtr stereo = stereoBuffer(render.buffer);
    const QString title = render.numbers.empty()
        ? render.plainTitle
        : SoundItem::numberedTitle(render.numbers, render.rootTitle, AppSettings::numberingPosition());
    const auto [path, fd] = createFreeFile(destination, exportSafeName(title), exportFileExtension(format));

    try {
        if (format == ExportFormat::aif && bitDepth != ExportBitDepth::thirtyTwoFloat)
            writeIntegerAIFF(fd, *stereo, bitDepth == ExportBitDepth::twentyFour ? 24 : 16);
        else
            writeGeneral(fd, *stereo, format, bitDepth);
    } catch (...) {
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        throw;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(path).constData());
        throw AudioFileError(AudioFileError::Kind::cannotWrite, std::strerror(error), SF_ERR_SYSTEM);
    }
    return path;
}
