/*
 * Stores where a document's sample lives and finds the file again later. makeRelativePath works
 * out the path from the document's folder to the sample, toJson and fromJson carry it beside the
 * absolute one, and resolvedURL tries the two in that order. Each candidate has to pass
 * isUsableSampleFile before it becomes a URL, so a stale path falls through to the next place or
 * to none.
 */
#include "app/document/SampleRef.h"

#include "app/document/DocumentFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <filesystem>

namespace {

// The components of a clean absolute path, the root "/" first.
QStringList pathComponents(const QString& absolutePath)
{
    // Splitting drops the empty part before the first slash, so the root is put in by hand: "/a/b"
    // gives "/", "a", "b".
    QStringList components { QStringLiteral("/") };
    components += QDir::cleanPath(absolutePath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return components;
}

} // namespace

bool isUsableSampleFile(const QString& path)
{
    const QString lower = path.toLower();
    if (!lower.endsWith(QLatin1String(".wav")) && !lower.endsWith(QLatin1String(".aif"))
        && !lower.endsWith(QLatin1String(".aiff")))
        return false;
    // The overload with an error code makes a missing or unreachable path answer false instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
}

nlohmann::json SampleRef::toJson() const
{
    nlohmann::json object = {
        { "path", path },
        { "fileName", fileName },
        { "duration", DocumentFields::storedReal(duration, 0) },
    };
    // Without a relative path the key is left out, not written as null.
    if (relativePath)
        object["relativePath"] = *relativePath;
    return object;
}

std::optional<SampleRef> SampleRef::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    using namespace DocumentFields;
    SampleRef sample;
    sample.path = text(value, "path").value_or(sample.path);
    sample.relativePath = text(value, "relativePath");
    sample.fileName = text(value, "fileName").value_or(sample.fileName);
    sample.duration = real(value, "duration").value_or(sample.duration);
    return sample;
}

std::optional<QUrl> SampleRef::resolvedURL(const std::optional<QUrl>& documentURL) const
{
    if (relativePath && documentURL && documentURL->isLocalFile()) {
        // Only the document's folder counts: for a document /p/q/song and "../a.wav" the candidate
        // is /p/a.wav.
        const QString folder = QFileInfo(documentURL->toLocalFile()).path();
        const QString candidate = QDir::cleanPath(QDir(folder).filePath(QString::fromStdString(*relativePath)));
        if (isUsableSampleFile(candidate))
            return QUrl::fromLocalFile(candidate);
    }
    const QString absolute = QString::fromStdString(path);
    if (!absolute.isEmpty() && isUsableSampleFile(absolute))
        return QUrl::fromLocalFile(absolute);
    return std::nullopt;
}

std::optional<std::string> makeRelativePath(const QUrl& sampleURL, const QUrl& documentURL)
{
    const QString samplePath = sampleURL.toLocalFile();
    const QString documentPath = documentURL.toLocalFile();
    if (!QDir::isAbsolutePath(samplePath) || !QDir::isAbsolutePath(documentPath))
        return std::nullopt;
    const QStringList sample = pathComponents(samplePath);
    QStringList folder = pathComponents(documentPath);
    // Drops the document's own file name and leaves its folder.
    folder.removeLast();

    const qsizetype limit = std::min(sample.size(), folder.size());
    qsizetype shared = 0;
    // The same accented name can be stored composed or decomposed, so names are compared in one
    // normal form; the result keeps the sample's own spelling.
    while (shared < limit
        && sample[shared].normalized(QString::NormalizationForm_C)
            == folder[shared].normalized(QString::NormalizationForm_C))
        ++shared;
    // The root is in both lists and counts as one, so fewer than two means no common folder.
    if (shared < 2)
        return std::nullopt;

    QStringList parts;
    // One step up for each folder the sample does not share: /a/b/s.wav seen from a document in
    // /a/c shares "/" and "a", which gives "../b/s.wav".
    for (qsizetype up = shared; up < folder.size(); ++up)
        parts << QStringLiteral("..");
    parts += sample.mid(shared);
    // Nothing is left when the sample path is the document's folder itself.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('/')).toStdString();
}
