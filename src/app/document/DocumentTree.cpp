/*
 * Reads document text into a JSON tree that holds just the members the program knows, and writes a
 * tree to a file under a size limit. On reading, the parser sends events to KnownMembersBuilder,
 * which walks the static shapes of documentShape in step with the text; a stack of frames holds
 * the open containers, and a depth counter passes over unknown parts without building them. On
 * writing, the library's serializer feeds FileOutput, which gathers the bytes and hands them to
 * the AtomicFileWriter. Going over the limit leaves the serializer by an exception that write
 * turns into a result.
 */
#include "app/document/DocumentTree.h"

#include "chain/LFOState.h"

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the readers read of one value of a document. An object's known members
// with their shapes; an array's element shape; a map (any member, one shape
// for all). A shape with none of these is a plain value: a container found
// there keeps its kind and loses its content, which no reader looks at.
struct Shape {
    std::map<std::string, const Shape*, std::less<>> members {};
    const Shape* elements = nullptr;
    const Shape* anyMember = nullptr;
    // An array's elements past this many are skipped, never built.
    std::size_t keptElements = std::numeric_limits<std::size_t>::max();

    // A shape for which this and isArray are both false is a plain value, and open then keeps a
    // container found there empty.
    bool isObject() const { return !members.empty() || anyMember; }
    bool isArray() const { return elements != nullptr; }
};

// Every member each record's fromJson reads (the strict readers of the starting
// point and the MIDI sequence included). A member a reader gains must be added
// here, or it is dropped on reading; the document tests check that everything
// the writer writes comes back.
const Shape& documentShape()
{
    // The shapes refer to each other by address, so they are static and stand before those that
    // use them. They are built once, on the first call.
    static const Shape value {};
    static const Shape values { .elements = &value };
    // For objects whose keys are data, such as a module's parameter values: any key is kept.
    static const Shape valueMap { .anyMember = &value };

    static const Shape identity { .members = { { "format", &value }, { "kind", &value }, { "name", &value },
        { "manufacturer", &value }, { "auType", &value }, { "auSubType", &value }, { "auManufacturer", &value },
        { "vst3ClassID", &value }, { "vst3Path", &value }, { "moduleType", &value } } };
    static const Shape trackedParameter { .members = { { "id", &value }, { "name", &value }, { "isIncluded", &value },
        { "lfoIndex", &value }, { "lfoAmount", &value }, { "lfoBipolar", &value }, { "value", &value } } };
    static const Shape trackedParameters { .elements = &trackedParameter };
    static const Shape note { .members = { { "start", &value }, { "duration", &value }, { "pitch", &value },
        { "velocity", &value } } };
    static const Shape notes { .elements = &note };
    static const Shape sequence { .members = { { "name", &value }, { "notes", &notes }, { "lengthBeats", &value } } };
    // Shared by the source's instrument, its samplerPitch and the effect chain's plugins, so a
    // member added here is kept in all three places.
    static const Shape slot { .members = { { "identity", &identity }, { "stateBase64", &value },
        { "isEnabled", &value }, { "trackedParameters", &trackedParameters }, { "feedbackIterations", &value },
        { "iterationDeviation", &value }, { "loopBackTo", &value }, { "loopIterations", &value },
        { "notePitch", &value }, { "noteVelocity", &value }, { "evolvePitch", &value }, { "evolveVelocity", &value },
        { "playsMIDIFile", &value }, { "noteLengthExponent", &value }, { "midiSequence", &sequence },
        { "midiLoop", &value }, { "midiTranspose", &value }, { "midiIsEdited", &value } } };
    static const Shape slotList { .elements = &slot };

    static const Shape sample { .members = { { "path", &value }, { "relativePath", &value }, { "fileName", &value },
        { "duration", &value } } };
    static const Shape source { .members = { { "mode", &value }, { "sample", &sample }, { "instrument", &slot },
        { "sampleStart", &value }, { "sampleEnd", &value }, { "sampleFadeIn", &value }, { "sampleFadeOut", &value },
        { "sampleReversed", &value }, { "samplerPitch", &slot } } };

    static const Shape module { .members = { { "type", &value }, { "isEnabled", &value },
        { "parameterValues", &valueMap } } };
    static const Shape modules { .elements = &module };
    static const Shape effectChain { .members = { { "modules", &modules }, { "plugins", &slotList } } };

    static const Shape evolve { .members = { { "deviation", &value }, { "bpm", &value }, { "autoGenerations", &value },
        { "samplesPerEvolve", &value }, { "autoPick", &value }, { "input", &value }, { "inheritDNA", &value } } };

    // A point of an LFO curve; the pointSlot shapes further down belong to the starting point.
    static const Shape point { .members = { { "x", &value }, { "y", &value } } };
    static const Shape points { .elements = &point };
    static const Shape curve { .members = { { "mode", &value }, { "points", &points }, { "bends", &values },
        { "rateMode", &value }, { "syncExponent", &value }, { "syncKind", &value }, { "triplet", &value },
        { "dotted", &value }, { "hz", &value } } };
    // Curves beyond the program's LFOs are never used.
    static const Shape curves { .elements = &curve, .keptElements = LFOState::curveCount };
    static const Shape lfo { .members = { { "selectedIndex", &value }, { "curves", &curves } } };

    static const Shape creatures { .members = { { "startCombination", &value }, { "randomGenes", &values } } };

    static const Shape entry { .members = { { "parameterID", &value }, { "value", &value }, { "isIncluded", &value } } };
    static const Shape entries { .elements = &entry };
    static const Shape pointSlot { .members = { { "entries", &entries }, { "pluginID", &value } } };
    static const Shape pointSlots { .elements = &pointSlot };
    static const Shape pointInstrument { .members = { { "slot", &pointSlot }, { "pitch", &value },
        { "velocity", &value }, { "transpose", &value }, { "evolvePitch", &value }, { "evolveVelocity", &value } } };
    static const Shape startingPoint { .members = { { "chain", &pointSlots }, { "sampler", &pointSlot },
        { "instrument", &pointInstrument } } };

    static const Shape document { .members = { { "formatVersion", &value }, { "appVersion", &value },
        { "savedAt", &value }, { "source", &source }, { "effectChain", &effectChain }, { "evolve", &evolve },
        { "lfo", &lfo }, { "creatures", &creatures }, { "startingPoint", &startingPoint } } };
    return document;
}

// Builds the tree from the parser's events, keeping what the shapes name.
class KnownMembersBuilder {
public:
    using json = nlohmann::json;

    explicit KnownMembersBuilder(const Shape& root)
        : root_(root)
    {
    }

    // Not const, so that the finished tree can be moved out instead of copied.
    json& result() { return result_; }

    // The event methods return true to let the parser go on, also for values that are dropped;
    // false would end the parse.
    bool null() { return place(json(nullptr)); }
    bool boolean(bool flag) { return place(json(flag)); }
    bool number_integer(json::number_integer_t number) { return place(json(number)); }
    bool number_unsigned(json::number_unsigned_t number) { return place(json(number)); }
    bool number_float(json::number_float_t number, const json::string_t&) { return place(json(number)); }
    bool string(json::string_t& text) { return place(json(std::move(text))); }
    bool binary(json::binary_t&) { return true; } // JSON text has none

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name)
    {
        // Keys inside a skipped value must leave nextKey_, nextShape_ and skipNext_ alone, as
        // those describe the next value to be kept.
        if (skipping_ > 0)
            return true;
        const Frame& parent = frames_.back();
        if (!parent.shape) {
            skipNext_ = true;
            return true;
        }
        // A map takes any name, so the list of members is not consulted for it.
        if (parent.shape->anyMember) {
            nextShape_ = parent.shape->anyMember;
        } else if (const auto found = parent.shape->members.find(name); found != parent.shape->members.end()) {
            nextShape_ = found->second;
        } else {
            // The parser reports the value in its next event; the flag tells slotForNextValue to
            // drop it.
            skipNext_ = true;
            return true;
        }
        nextKey_ = std::move(name);
        return true;
    }

    // Ends the parse without an exception: sax_parse returns false and parseKnownMembers gives
    // nothing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // The pointers stay valid because a container gets its next child after the frames of the
    // earlier child are gone.
    struct Frame {
        json* container;
        // What the container's members or elements are read as; none when the
        // container is kept empty.
        const Shape* shape;
    };

    // Where the next value goes and what it is read as; none when it is skipped.
    std::pair<json*, const Shape*> slotForNextValue()
    {
        // No open container means that this is the document's outermost value.
        if (frames_.empty())
            return { &result_, &root_ };
        Frame& parent = frames_.back();
        if (parent.container->is_array()) {
            // With a limit of 4, the fifth element finds a size of 4 and is dropped, as are those
            // after it.
            if (parent.container->size() >= parent.shape->keptElements)
                return { nullptr, nullptr };
            // Growing may move the earlier elements, but no open frame points to them any more.
            parent.container->push_back(json());
            return { &parent.container->back(), parent.shape->elements };
        }
        // Reads the flag and clears it in one step, so that one unknown member does not take the
        // following one with it.
        if (std::exchange(skipNext_, false))
            return { nullptr, nullptr };
        // A key that occurs twice meets the same member again, so the later value wins: {"bpm": 1,
        // "bpm": 2} leaves 2.
        json& member = (*parent.container)[nextKey_];
        return { &member, nextShape_ };
    }

    bool place(json value)
    {
        if (skipping_ > 0)
            return true;
        // The shape is not compared here: a number where an object is expected is stored as it is,
        // and its reader then finds the wrong type.
        if (json* target = slotForNextValue().first)
            *target = std::move(value);
        return true;
    }

    bool open(json::value_t kind)
    {
        if (skipping_ > 0) {
            // Counts nested containers so that the right end event stops the skipping. For an
            // unknown member {"a": [1]} the count goes 1, 2, back to 1 at the bracket and 0 at the
            // brace.
            ++skipping_;
            return true;
        }
        const auto [target, shape] = slotForNextValue();
        if (!target) {
            skipping_ = 1;
            return true;
        }
        *target = json(kind);
        // The kind has to match too: an array where the shape names members stays in the tree as
        // an empty array, so a reader can still tell that the type is wrong.
        const bool kept = shape && (kind == json::value_t::object ? shape->isObject() : shape->isArray());
        frames_.push_back({ target, kept ? shape : nullptr });
        if (!kept) {
            // The container stays, empty; what is inside is not read.
            frames_.pop_back();
            // The end event of this container lowers the count to 0 instead of popping the frame
            // of its parent.
            skipping_ = 1;
        }
        return true;
    }

    bool close()
    {
        // Mirrors open: an end event belongs either to a skipped container or to the topmost
        // frame, never to both.
        if (skipping_ > 0)
            --skipping_;
        else
            frames_.pop_back();
        return true;
    }

    const Shape& root_;
    json result_;
    std::vector<Frame> frames_;
    int skipping_ = 0; // depth inside a value that is being skipped
    bool skipNext_ = false;
    std::string nextKey_;
    const Shape* nextShape_ = nullptr;
};

// Hands the serializer's bytes to the file in large pieces.
class FileOutput final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    // Thrown because the serializer's output methods return nothing, so an ordinary result could
    // not stop a long dump half way.
    struct TooLarge { };

    // Keeps a reference to the file, which has to outlive this object.
    FileOutput(AtomicFileWriter& file, qint64 maxBytes)
        : file_(file)
        , maxBytes_(maxBytes)
    {
        buffer_.reserve(bufferBytes);
    }

    void write_character(char character) override
    {
        buffer_.push_back(character);
        if (buffer_.size() >= bufferBytes)
            flush();
    }

    void write_characters(const char* characters, std::size_t length) override
    {
        // Sends the older bytes first, which keeps the order and the buffer within its reserved
        // size.
        if (buffer_.size() + length > bufferBytes)
            flush();
        // A piece this long skips the buffer, which is empty here: either it was just flushed, or
        // the piece is exactly 1048576 bytes long and nothing was waiting.
        if (length >= bufferBytes) {
            send(std::string_view(characters, length));
            return;
        }
        buffer_.append(characters, length);
    }

    // False when a write failed.
    bool flush()
    {
        const bool sent = send(buffer_);
        buffer_.clear();
        return sent;
    }

private:
    static constexpr std::size_t bufferBytes = 1 << 20;

    bool send(std::string_view bytes)
    {
        // Counted before writing, so the piece that crosses the limit does not reach the file,
        // though earlier pieces already have. Exactly maxBytes_ is still allowed.
        written_ += static_cast<qint64>(bytes.size());
        if (written_ > maxBytes_)
            throw TooLarge {};
        return file_.write(bytes);
    }

    AtomicFileWriter& file_;
    qint64 maxBytes_;
    qint64 written_ = 0;
    std::string buffer_;
};

} // namespace

namespace DocumentTree {

std::optional<nlohmann::json> parseKnownMembers(std::string_view text)
{
    KnownMembersBuilder builder(documentShape());
    // Text left over after the outermost value also fails the parse.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder))
        return std::nullopt;
    return std::move(builder.result());
}

WriteResult write(const nlohmann::json& tree, AtomicFileWriter& file, qint64 maxBytes)
{
    // The serializer takes a shared pointer; this second hold on it is needed for the flush after
    // the dump.
    const auto output = std::make_shared<FileOutput>(file, maxBytes);
    try {
        nlohmann::detail::serializer<nlohmann::json> printer(output, ' ', nlohmann::json::error_handler_t::replace);
        // Indented by two spaces, with non-ASCII characters written as they are and invalid UTF-8
        // replaced instead of throwing.
        printer.dump(tree, true, false, 2);
        // The last piece, under 1 MiB, is still in the buffer when the dump ends. Sending it can
        // also cross the limit, so it has to happen inside the try.
        return output->flush() ? WriteResult::written : WriteResult::failed;
    } catch (const FileOutput::TooLarge&) {
        return WriteResult::tooLarge;
    }
}

} // namespace DocumentTree
