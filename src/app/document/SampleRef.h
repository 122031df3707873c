#pragma once

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Where a document's sampler sample lives: an absolute path, possibly stale, and
// the same file relative to the document's folder, which is tried first so that
// a folder holding a document and its samples can be moved as a whole.
struct SampleRef {
    std::string path; // absolute; empty when the sample has no file
    std::optional<std::string> relativePath; // from the document's folder
    std::string fileName; // the name the source panel showed
    double duration = 0; // seconds

    bool operator==(const SampleRef&) const = default;

    nlohmann::json toJson() const;
    static std::optional<SampleRef> fromJson(const nlohmann::json& value);

    // The sample's file URL: the relative location resolved against the folder
    // of the document (when both are known), else `path`. Only an existing
    // regular file whose name ends in .wav, .aif or .aiff (any case) counts, so a
    // document cannot point the reader at a device, a pipe or another kind of
    // file. None when neither place holds one.
    std::optional<QUrl> resolvedURL(const std::optional<QUrl>& documentURL) const;
};

// The relative path from the folder of the document to the sample file (both
// file URLs), after resolving "." and "..": "name.wav" beside the document,
// "Source/name.wav" in a subfolder, "../name.wav" one level up. None when the
// two share nothing below the root (another volume) or either is no absolute
// local path.
std::optional<std::string> makeRelativePath(const QUrl& sampleURL, const QUrl& documentURL);

// An existing regular file (links followed) whose name ends in .wav, .aif or
// .aiff in any case: what a document's sample may be read from. Looks at the
// file without opening it, since opening a pipe waits for a writer.
bool isUsableSampleFile(const QString& path);
