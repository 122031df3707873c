/*
 * Reads and writes whole project documents and the records they consist of. Loading takes bytes
 * through a scan for limits, a parse that keeps known members and then the fromJson of each
 * section; read adds the checks on the file itself. Saving goes through toJson, either into one
 * byte array or piece by piece into an atomic file that replaces its target only on commit.
 * Damaged sections fall back to defaults, while text that is no JSON object, breaks a limit or
 * cannot be read or saved raises ProjectFileError with a sentence for the user.
 */
#include "app/document/ProjectFile.h"

#include "app/document/DocumentFields.h"
#include "app/document/DocumentTree.h"
#include "core/AtomicFileWriter.h"
#include "core/JsonNesting.h"

#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using DocumentFields::storedReal;

namespace {

// Shared by three refusals: text nested too deeply, text that is not JSON, and JSON whose root is
// not an object.
const char* const notADocument = "The data couldn't be read because it isn't in the correct format.";

// No document the program writes nests deeper than a few levels; a limit far
// above that keeps hostile input from building millions of nested values.
constexpr int maxNesting = 128;

// The number with its thousands grouped: 1,048,576.
std::string groupedNumber(int64_t number)
{
    std::string digits = std::to_string(number);
    // Works from the right so that an insertion does not shift the positions still to come:
    // 1048576 becomes 1048,576 and then 1,048,576. The position is signed because a number of
    // fewer than three digits starts below zero, and stopping at 0 keeps a comma from leading 100.
    for (auto position = static_cast<std::ptrdiff_t>(digits.size()) - 3; position > 0; position -= 3)
        digits.insert(static_cast<size_t>(position), 1, ',');
    return digits;
}

// The counts the reader holds a document to, each with the sentence that
// refuses a document over it.
struct DocumentCount {
    JsonCountLimit limit;
    std::string refusal;
};

// Builds the table that checkLimits scans with. The paths repeat the member names used by the
// toJson functions, so renaming a member or adding another place for slots means changing them
// here too, or the limit no longer covers it.
std::vector<DocumentCount> makeDocumentCounts()
{
    using Paths = std::vector<std::vector<std::string>>;
    const std::string any(jsonAnyElement);
    const Paths trackedParameters { { "effectChain", "plugins", any, "trackedParameters" },
        { "source", "instrument", "trackedParameters" }, { "source", "samplerPitch", "trackedParameters" } };
    const Paths startingEntries { { "startingPoint", "chain", any, "entries" },
        { "startingPoint", "sampler", "entries" }, { "startingPoint", "instrument", "slot", "entries" } };
    // A starting point's entries are held to the same limit per slot as the tracked parameters.
    Paths perSlot = trackedParameters;
    perSlot.insert(perSlot.end(), startingEntries.begin(), startingEntries.end());

    const std::string cannotOpen = "The file couldn't be opened because ";
    const std::string tooManyInAll = cannotOpen + "its slots track more than "
        + groupedNumber(ProjectFile::maxTrackedParameters) + " parameters in all.";
    std::vector<DocumentCount> counts;
    // Without acrossText each array is measured on its own, so plugins, modules and the starting
    // point's chain may each reach the limit.
    counts.push_back({ { .paths = { { "effectChain", "plugins" }, { "effectChain", "modules" }, { "startingPoint", "chain" } },
                           .maxElements = ProjectFile::maxChainSlots },
        cannotOpen + "its chain has more than " + groupedNumber(ProjectFile::maxChainSlots) + " slots." });
    counts.push_back({ { .paths = perSlot, .maxElements = ProjectFile::maxTrackedParametersPerSlot },
        cannotOpen + "one of its slots tracks more than " + groupedNumber(ProjectFile::maxTrackedParametersPerSlot)
            + " parameters." });
    // The working state and the starting point are totalled in two separate counts with one shared
    // sentence. In a single count, a document whose starting point covers the same parameters as
    // its slots would reach the limit at half the number.
    counts.push_back(
        { { .paths = trackedParameters, .maxElements = ProjectFile::maxTrackedParameters, .acrossText = true },
            tooManyInAll });
    counts.push_back(
        { { .paths = startingEntries, .maxElements = ProjectFile::maxTrackedParameters, .acrossText = true },
            tooManyInAll });
    counts.push_back({ { .paths = { { "effectChain", "plugins", any, "midiSequence", "notes" },
                             { "source", "instrument", "midiSequence", "notes" },
                             { "source", "samplerPitch", "midiSequence", "notes" } },
                           .maxElements = ProjectFile::maxMIDINotes,
                           .acrossText = true },
        cannotOpen + "it holds more than " + groupedNumber(ProjectFile::maxMIDINotes) + " MIDI notes." });
    return counts;
}

// Refuses text that nests too deep or holds too much, before any of it is built.
void checkLimits(std::string_view text)
{
    // Both tables are built once, on the first call, and the language makes that initialisation
    // run once even when threads meet here. The limits are made from the counts, so they must come
    // second.
    static const std::vector<DocumentCount> counts = makeDocumentCounts();
    static const JsonScanLimits limits = [] {
        JsonScanLimits made { .nesting = maxNesting, .counts = {} };
        // Keeps the order of the table, because the scan reports a passed count by its index and
        // the refusal is looked up with it.
        for (const DocumentCount& count : counts)
            made.counts.push_back(count.limit);
        return made;
    }();
    const std::optional<JsonLimitPassed> passed = firstJsonLimitPassed(text, limits);
    if (!passed)
        return;
    if (passed->kind == JsonLimitPassed::Kind::nesting)
        throw ProjectFileError(notADocument);
    throw ProjectFileError(counts.at(passed->count).refusal);
}

nlohmann::json parsedRoot(const QByteArray& bytes)
{
    // A view, not a copy: the bytes must stay alive until the parse is done.
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    // Must precede the parse, which would otherwise build the oversized tree that the limits are
    // there to prevent.
    checkLimits(text);
    std::optional<nlohmann::json> root = DocumentTree::parseKnownMembers(text);
    if (!root || !root->is_object())
        throw ProjectFileError(notADocument);
    return std::move(*root);
}

std::string cannotSave(const AtomicFileWriter& file)
{
    return "The file couldn't be saved: " + file.errorString().toStdString() + ".";
}

std::string tooLargeToSave(qint64 maxBytes)
{
    // Whole MiB, rounded down: 67,108,864 bytes read as 64.
    return "The document is too large to be saved: it would be larger than " + std::to_string(maxBytes / (1024 * 1024))
        + " MiB.";
}

// The document's tree with its plug-in states moved in rather than copied:
// they are most of a large document.
nlohmann::json consumedTree(ProjectFile document)
{
    // Holds the states by position: 0 for the instrument, 1 for the sampler's pitch slot, and 2
    // onwards for the chain. An absent slot still adds an entry, so the state of the third chain
    // plug-in is at index 4 in any document.
    std::vector<std::optional<std::string>> states;
    const auto takeState = [&states](std::optional<PluginSlotData>& slot) {
        states.push_back(slot ? std::exchange(slot->stateBase64, std::nullopt) : std::nullopt);
    };
    takeState(document.source.instrument);
    takeState(document.source.samplerPitch);
    for (PluginSlotData& slot : document.effectChain.plugins)
        states.push_back(std::exchange(slot.stateBase64, std::nullopt));

    // The records hold no states by now, so this copies only their settings and sequences.
    nlohmann::json tree = document.toJson();
    // Frees the records before the tree is completed; everything still needed is in the tree or in
    // the list of states.
    document = ProjectFile();
    const auto putState = [](nlohmann::json& slot, std::optional<std::string>& state) {
        if (state)
            slot["stateBase64"] = std::move(*state);
    };
    nlohmann::json& source = tree["source"];
    // Asked first because indexing a missing key on a mutable tree would insert a null member, and
    // the document would gain a slot it never had.
    if (source.contains("instrument"))
        putState(source["instrument"], states[0]);
    if (source.contains("samplerPitch"))
        putState(source["samplerPitch"], states[1]);
    nlohmann::json& plugins = tree["effectChain"]["plugins"];
    // The chain's writer makes one element per plug-in in the same order, which is what lets the
    // index find the matching state.
    for (size_t index = 0; index < plugins.size(); ++index)
        putState(plugins[index], states[index + 2]);
    return tree;
}

std::string systemError(int error)
{
    // Takes the error number as an argument, so callers pass errno on before another call can
    // change it.
    return std::string("The file couldn't be opened: ") + std::strerror(error) + ".";
}

StartingPoint::Slot storedSlot(StartingPoint::Slot slot)
{
    for (StartingPoint::Entry& entry : slot.entries)
        entry.value = storedReal(entry.value, 0);
    return slot;
}

// The starting point as the writer stores it: values that are not finite take
// their defaults, −0 becomes 0.
StartingPoint storedStartingPoint(const StartingPoint& point)
{
    // Starts empty and is filled member by member, so a member added to StartingPoint has to be
    // carried over here or it is lost on saving. The instrument below starts from a copy instead
    // and needs only its real numbers treated.
    StartingPoint stored;
    for (const StartingPoint::Slot& slot : point.chain)
        stored.chain.push_back(storedSlot(slot));
    if (point.sampler)
        stored.sampler = storedSlot(*point.sampler);
    if (point.instrument) {
        const StartingPoint::Instrument defaults;
        StartingPoint::Instrument instrument = *point.instrument;
        instrument.slot = storedSlot(instrument.slot);
        instrument.pitch = storedReal(instrument.pitch, defaults.pitch);
        instrument.velocity = storedReal(instrument.velocity, defaults.velocity);
        instrument.transpose = storedReal(instrument.transpose, defaults.transpose);
        stored.instrument = std::move(instrument);
    }
    return stored;
}

} // namespace

// ---- SourceData

SampleSettings SourceData::sampleSettings(double duration) const
{
    // A negative end stands for the end of the sample: with a duration of 2.5, a stored −1 becomes
    // 2.5. It has to be replaced before clamping, which would take it for a position.
    const SampleSettings stored { sampleStart, sampleEnd < 0 ? duration : sampleEnd, sampleFadeIn, sampleFadeOut,
        sampleReversed };
    return stored.clamped(duration);
}

void SourceData::setSampleSettings(const SampleSettings& settings, double duration)
{
    const SampleSettings clamped = settings.clamped(duration);
    sampleStart = clamped.start;
    // An end at the full length is stored as −1, so it follows the sample if its duration differs
    // next time: an end of 2 in a sample of length 2 reads back as 3 in one of length 3, while 1.5
    // stays 1.5. The small tolerance lets an end with a rounding error still count as the full
    // length.
    sampleEnd = clamped.end >= duration - 1e-9 ? -1 : clamped.end;
    sampleFadeIn = clamped.fadeIn;
    sampleFadeOut = clamped.fadeOut;
    sampleReversed = clamped.reversed;
}

nlohmann::json SourceData::toJson() const
{
    const SourceData defaults;
    nlohmann::json object = {
        { "mode", mode == Mode::instrument ? "instrument" : "sample" },
        { "sampleStart", storedReal(sampleStart, defaults.sampleStart) },
        { "sampleEnd", storedReal(sampleEnd, defaults.sampleEnd) },
        { "sampleFadeIn", storedReal(sampleFadeIn, defaults.sampleFadeIn) },
        { "sampleFadeOut", storedReal(sampleFadeOut, defaults.sampleFadeOut) },
        { "sampleReversed", sampleReversed },
    };
    // The sample and both slots get a key only when present, so their absence survives a reload;
    // consumedTree looks for the slot keys to know where a state belongs.
    if (sample)
        object["sample"] = sample->toJson();
    if (instrument)
        object["instrument"] = instrument->toJson();
    if (samplerPitch)
        object["samplerPitch"] = samplerPitch->toJson();
    return object;
}

std::optional<SourceData> SourceData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    using namespace DocumentFields;
    SourceData source;
    // A missing mode keeps the default, while an unknown text selects the sample.
    if (const std::optional<std::string> mode = text(value, "mode"))
        source.mode = *mode == "instrument" ? Mode::instrument : Mode::sample;
    source.sample = record<SampleRef>(value, "sample");
    source.instrument = record<PluginSlotData>(value, "instrument");
    source.sampleStart = real(value, "sampleStart").value_or(source.sampleStart);
    source.sampleEnd = real(value, "sampleEnd").value_or(source.sampleEnd);
    source.sampleFadeIn = real(value, "sampleFadeIn").value_or(source.sampleFadeIn);
    source.sampleFadeOut = real(value, "sampleFadeOut").value_or(source.sampleFadeOut);
    source.sampleReversed = boolean(value, "sampleReversed").value_or(source.sampleReversed);
    source.samplerPitch = record<PluginSlotData>(value, "samplerPitch");
    return source;
}

// ---- ModuleData and EffectChainData

nlohmann::json ModuleData::toJson() const
{
    // Made an object explicitly, since a plain JSON value is null: a module without parameters is
    // then stored as {} and not as null.
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : parameterValues)
        values[key] = storedReal(value, 0);
    return { { "type", type }, { "isEnabled", isEnabled }, { "parameterValues", std::move(values) } };
}

std::optional<ModuleData> ModuleData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    ModuleData module;
    module.type = DocumentFields::text(value, "type").value_or(module.type);
    module.isEnabled = DocumentFields::boolean(value, "isEnabled").value_or(module.isEnabled);
    // Read as a whole, like a list: one value that is not a number empties it.
    if (const nlohmann::json* values = DocumentFields::member(value, "parameterValues"); values && values->is_object()) {
        for (const auto& [key, number] : values->items()) {
            if (!number.is_number()) {
                // Values already taken go too, so the result does not depend on where the bad one
                // stands: a number followed by a text leaves the map empty.
                module.parameterValues.clear();
                break;
            }
            module.parameterValues[key] = number.get<double>();
        }
    }
    return module;
}

nlohmann::json EffectChainData::toJson() const
{
    nlohmann::json storedModules = nlohmann::json::array();
    for (const ModuleData& module : modules)
        storedModules.push_back(module.toJson());
    nlohmann::json storedPlugins = nlohmann::json::array();
    for (const PluginSlotData& plugin : plugins)
        storedPlugins.push_back(plugin.toJson());
    return { { "modules", std::move(storedModules) }, { "plugins", std::move(storedPlugins) } };
}

std::optional<EffectChainData> EffectChainData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    EffectChainData chain;
    // The lists fall back separately, so unreadable modules do not cost the document its plug-ins.
    chain.modules = DocumentFields::recordList<ModuleData>(value, "modules").value_or(chain.modules);
    chain.plugins = DocumentFields::recordList<PluginSlotData>(value, "plugins").value_or(chain.plugins);
    return chain;
}

// ---- EvolveData

nlohmann::json EvolveData::toJson() const
{
    const EvolveData defaults;
    nlohmann::json object = {
        { "deviation", storedReal(deviation, defaults.deviation) },
        { "bpm", storedReal(bpm, defaults.bpm) },
    };
    // The options put their members beside deviation and bpm in the same object, so their names
    // must differ from these two.
    options.writeTo(object);
    return object;
}

std::optional<EvolveData> EvolveData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    using namespace DocumentFields;
    EvolveData evolve;
    evolve.deviation = real(value, "deviation").value_or(evolve.deviation);
    evolve.bpm = real(value, "bpm").value_or(evolve.bpm);
    // The options read JSON integers only; a whole number written as 2.0 is
    // handed over as the integer it is.
    nlohmann::json optionKeys = nlohmann::json::object();
    // Only the members named in this loop and the next reach the options' reader; a new option
    // must be added to one of them. A number that cannot be read as an integer is left out and so
    // counts as missing.
    for (const char* key : { "autoGenerations", "samplesPerEvolve" }) {
        if (const std::optional<int64_t> number = integer(value, key))
            optionKeys[key] = *number;
    }
    // Handed over untouched, leaving it to the options' reader to judge their kind.
    for (const char* key : { "autoPick", "input", "inheritDNA" }) {
        if (const nlohmann::json* option = member(value, key))
            optionKeys[key] = *option;
    }
    evolve.options = EvolveOptions::readFrom(optionKeys);
    return evolve;
}

// ---- CreaturesData

nlohmann::json CreaturesData::toJson() const
{
    // The doubled braces make an object with one member; a single pair would make an array of the
    // name and the list.
    nlohmann::json object = { { "randomGenes", DocumentFields::storedRealList(randomGenes, 0) } };
    if (startCombination)
        object["startCombination"] = *startCombination;
    return object;
}

std::optional<CreaturesData> CreaturesData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    CreaturesData creatures;
    creatures.startCombination = DocumentFields::integer(value, "startCombination");
    creatures.randomGenes = DocumentFields::realList(value, "randomGenes").value_or(creatures.randomGenes);
    return creatures;
}

// ---- ProjectFile

nlohmann::json ProjectFile::toJson() const
{
    nlohmann::json object = {
        { "formatVersion", formatVersion },
        { "appVersion", appVersion },
        { "savedAt", savedAt },
        { "source", source.toJson() },
        { "effectChain", effectChain.toJson() },
        { "evolve", evolve.toJson() },
        { "lfo", lfo.toJson() },
        { "creatures", creatures.toJson() },
    };
    // Cleaned on a copy, so saving leaves the starting point in memory as it is.
    if (startingPoint)
        object["startingPoint"] = storedStartingPoint(*startingPoint).toJson();
    return object;
}

// Expects an object, which parsedRoot ensures for decoded and read. Each section falls back on its
// own, so an unreadable lfo member still leaves the source and the chain. A new top-level member
// must also be known to parseKnownMembers, or it is dropped before it gets here. The format
// version is passed on as read, whatever its value.
ProjectFile ProjectFile::fromJson(const nlohmann::json& object)
{
    using namespace DocumentFields;
    ProjectFile file;
    file.formatVersion = integer(object, "formatVersion").value_or(file.formatVersion);
    file.appVersion = text(object, "appVersion").value_or(file.appVersion);
    file.savedAt = text(object, "savedAt").value_or(file.savedAt);
    file.source = record<SourceData>(object, "source").value_or(file.source);
    file.effectChain = record<EffectChainData>(object, "effectChain").value_or(file.effectChain);
    file.evolve = record<EvolveData>(object, "evolve").value_or(file.evolve);
    file.lfo = record<LFOData>(object, "lfo").value_or(file.lfo);
    file.creatures = record<CreaturesData>(object, "creatures").value_or(file.creatures);
    if (const nlohmann::json* point = member(object, "startingPoint"))
        file.startingPoint = StartingPoint::fromJson(*point);
    return file;
}

QByteArray ProjectFile::encoded(qint64 maxBytes) const
{
    std::string text;
    {
        // The inner scope frees the tree before the text is copied into the byte array, so no more
        // than two of the three large forms exist at once.
        const nlohmann::json tree = toJson();
        // Invalid UTF-8 is replaced because the default handling would throw, and one bad plug-in
        // name would then stop the save. Other non-ASCII text is kept as UTF-8 and not escaped.
        text = tree.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // Checked once the whole text exists, unlike write, which stops as soon as the limit would be
    // passed.
    if (static_cast<qint64>(text.size()) > maxBytes)
        throw ProjectFileError(tooLargeToSave(maxBytes));
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Takes the document by value because building the tree empties it; callers that are done with
// theirs should move it in to spare a copy of the states. The file must already be open.
void ProjectFile::write(ProjectFile document, AtomicFileWriter& file, qint64 maxBytes)
{
    const nlohmann::json tree = consumedTree(std::move(document));
    // Only an oversized document is handled here, because the file has no error of its own to
    // describe it. A failed write is left to the commit below and reported with the file's error
    // text.
    if (DocumentTree::write(tree, file, maxBytes) == DocumentTree::WriteResult::tooLarge) {
        // Gives up the partial text before the error leaves, so it is not committed.
        file.cancel();
        throw ProjectFileError(tooLargeToSave(maxBytes));
    }
    if (!file.commit())
        throw ProjectFileError(cannotSave(file));
}

void ProjectFile::write(ProjectFile document, const QString& path, qint64 maxBytes)
{
    AtomicFileWriter file(path);
    if (!file.open())
        throw ProjectFileError(cannotSave(file));
    write(std::move(document), file, maxBytes);
}

// Applies the same limits on nesting and counts as read, but not the one on size, which read
// checks while loading.
ProjectFile ProjectFile::decoded(const QByteArray& bytes)
{
    return fromJson(parsedRoot(bytes));
}

ProjectFile ProjectFile::read(const QString& path)
{
    // Opened without blocking, so a pipe or a device does not hang the open;
    // only a regular file is then read.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw ProjectFileError(systemError(errno));
    // Closes the descriptor on every way out, including the throws below. It is set up only after
    // the open has succeeded, so it never holds −1.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer { descriptor };

    struct stat status {};
    // Asks about the open descriptor and not the path, so the answer concerns the very file that
    // is read even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0)
        throw ProjectFileError(systemError(errno));
    if (!S_ISREG(status.st_mode))
        throw ProjectFileError("The file couldn't be opened because it isn't a regular file.");
    const std::string tooLarge = "The file couldn't be opened because it is larger than "
        + std::to_string(maxFileBytes / (1024 * 1024)) + " MiB.";
    // Refuses by the reported size first, before memory is reserved for it.
    if (status.st_size > maxFileBytes)
        throw ProjectFileError(tooLarge);

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(status.st_size));
    char chunk[65536];
    for (;;) {
        // A read may return less than a full chunk, so the loop goes on until 0 marks the end of
        // the file and does not trust the measured size.
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count == 0)
            break;
        if (count < 0) {
            // A signal interrupted the call before any data arrived; nothing is lost by trying
            // again.
            if (errno == EINTR)
                continue;
            throw ProjectFileError(systemError(errno));
        }
        // The file may have grown since it was measured.
        if (bytes.size() + count > maxFileBytes)
            throw ProjectFileError(tooLarge);
        bytes.append(chunk, static_cast<qsizetype>(count));
    }

    // The tree owns its strings and does not point into the text, which is why the bytes can be
    // released right after.
    nlohmann::json root = parsedRoot(bytes);
    bytes = QByteArray(); // the text is no longer needed while the records are built
    return fromJson(root);
}
