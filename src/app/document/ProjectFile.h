#pragma once

#include "app/document/LFOCurveData.h"
#include "app/document/PluginSlotData.h"
#include "app/document/SampleRef.h"
#include "engine/EvolveOptions.h"
#include "engine/SampleSettings.h"
#include "engine/StartingPoint.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class AtomicFileWriter;

// Why a document could not be read or written; the message is shown to the user.
class ProjectFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The source of a document: the sampler's sample with its settings and pitch
// slot, or the instrument slot.
struct SourceData {
    enum class Mode { sample, instrument };

    Mode mode = Mode::sample;
    std::optional<SampleRef> sample;
    std::optional<PluginSlotData> instrument;
    // The sampler settings' stored form, in seconds; an end of −1 runs to the
    // end of the sample.
    double sampleStart = 0;
    double sampleEnd = -1;
    double sampleFadeIn = 0;
    double sampleFadeOut = 0;
    bool sampleReversed = false;
    std::optional<PluginSlotData> samplerPitch;

    bool operator==(const SourceData&) const = default;

    // The settings for a sample of `duration` seconds: a negative end is the
    // sample's end, then the whole is clamped to fit.
    SampleSettings sampleSettings(double duration) const;
    // Stores the settings clamped to `duration`; an end within 1e-9 s of the
    // duration is stored as −1.
    void setSampleSettings(const SampleSettings& settings, double duration);

    nlohmann::json toJson() const;
    static std::optional<SourceData> fromJson(const nlohmann::json& value);
};

// A built-in module entry of an old document's chain. Read and never used.
struct ModuleData {
    std::string type;
    bool isEnabled = false;
    std::map<std::string, double> parameterValues;

    bool operator==(const ModuleData&) const = default;

    nlohmann::json toJson() const;
    static std::optional<ModuleData> fromJson(const nlohmann::json& value);
};

struct EffectChainData {
    std::vector<ModuleData> modules; // documents made by the program leave it empty
    std::vector<PluginSlotData> plugins; // the chain's slots in chain order

    bool operator==(const EffectChainData&) const = default;

    nlohmann::json toJson() const;
    static std::optional<EffectChainData> fromJson(const nlohmann::json& value);
};

// The evolve settings. The counts, pick and input are kept as the evolve
// options read them (sanitised); deviation and tempo as stored, clamped by who
// applies them.
struct EvolveData {
    double deviation = 0.07; // fraction of a parameter's range
    double bpm = 120;
    EvolveOptions options;

    bool operator==(const EvolveData&) const = default;

    nlohmann::json toJson() const;
    static std::optional<EvolveData> fromJson(const nlohmann::json& value);
};

// The seed of the creature world.
struct CreaturesData {
    std::optional<int64_t> startCombination;
    std::vector<double> randomGenes; // 16 values in 0…1 when the world kept them

    bool operator==(const CreaturesData&) const = default;

    nlohmann::json toJson() const;
    static std::optional<CreaturesData> fromJson(const nlohmann::json& value);
};

// A project document: the whole working state of the main window as a tree of
// plain values, stored as pretty-printed UTF-8 JSON with sorted keys. Every
// reader is tolerant field by field (a missing, null or mistyped member takes
// its default, unknown members are skipped unread); the embedded starting
// point and MIDI sequences are read strictly. Equal records encode to equal
// bytes.
//
// Plain values; the functions below run on whichever thread calls them.
struct ProjectFile {
    // The reader refuses larger files, and the writer refuses to make one.
    static constexpr qint64 maxFileBytes = qint64(256) * 1024 * 1024;
    static constexpr int64_t currentFormatVersion = 1;
    // The reader refuses a document holding more than these, counted before
    // anything of it is built: slots in its chain (plug-in slots, built-in
    // modules, or its starting point's), tracked parameters in one slot (or
    // entries in one starting-point slot), tracked parameters in all slots
    // together (or entries in the starting point), MIDI notes in all its
    // sequences together. Far above what the program makes; the total keeps a
    // document at all of them at once small enough to be saved again within
    // maxFileBytes.
    static constexpr int64_t maxChainSlots = 1024;
    static constexpr int64_t maxTrackedParametersPerSlot = 4096;
    static constexpr int64_t maxTrackedParameters = 131'072;
    static constexpr int64_t maxMIDINotes = 1'048'576;

    int64_t formatVersion = currentFormatVersion;
    std::string appVersion;
    std::string savedAt; // ISO 8601 in UTC, "2024-05-01T12:00:00Z"
    SourceData source;
    EffectChainData effectChain;
    EvolveData evolve;
    LFOData lfo;
    CreaturesData creatures;
    std::optional<StartingPoint> startingPoint;

    bool operator==(const ProjectFile&) const = default;

    nlohmann::json toJson() const;
    static ProjectFile fromJson(const nlohmann::json& object);

    // The document's bytes. Text that is not valid UTF-8 is written with
    // replacement characters. Throws ProjectFileError when the text would be
    // larger than `maxBytes`, which the reader could not open again.
    QByteArray encoded(qint64 maxBytes = maxFileBytes) const;
    // Writes the document's bytes (those of encoded) to `path` in one atomic
    // replace, every write checked, without holding the whole text: the tree
    // is written a piece at a time and the plug-in states move into it rather
    // than being copied. Throws ProjectFileError with the reason (too large, or
    // the system's word for a failed write, such as a full disk); the file at
    // `path` is then as it was.
    static void write(ProjectFile document, const QString& path, qint64 maxBytes = maxFileBytes);
    // The same into a file the caller has opened (and so knows it may write).
    static void write(ProjectFile document, AtomicFileWriter& file, qint64 maxBytes = maxFileBytes);
    // Fails (ProjectFileError) only when the bytes are not JSON, nest deeper
    // than any document does, hold more than one of the counts above, or the
    // root is not an object. Members that no reader reads are never kept, so
    // their size costs no memory; nor are LFO curves beyond the program's.
    static ProjectFile decoded(const QByteArray& bytes);
    // Reads and decodes a file. A path that is not a regular file (a folder, a
    // pipe, a device) or a file over maxFileBytes fails like bytes that are not
    // JSON, without blocking or reading it whole.
    static ProjectFile read(const QString& path);
};
