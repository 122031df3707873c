/*
 * Walks the text once, character by character, keeping a stack with one frame per open array or
 * object instead of building values. A value that begins inside an array is charged to that
 * array's counts before a bracket pushes its own frame, which takes over from its parent the path
 * patterns that still match. Strings switch the walk to a separate reader until their closing
 * quote, so brackets and commas in them change nothing. The first limit passed ends the walk.
 */
#include "core/JsonNesting.h"

#include <bit>
#include <cassert>

bool jsonNestsWithin(std::string_view text, int limit)
{
    // With no counts there are no patterns, so names are not collected and nesting is the one
    // limit that can be passed.
    return !firstJsonLimitPassed(text, { .nesting = limit, .counts = {} });
}

namespace {

struct Pattern {
    // Points into the caller's JsonScanLimits, which must outlive the scan.
    const std::vector<std::string>* steps;
    std::size_t count; // index into JsonScanLimits::counts
};

// One open array or object.
struct Frame {
    bool isArray = false;
    // The patterns whose first `depth` steps lead here (bit i: patterns[i]).
    uint64_t leadingHere = 0;
    // The counts this array's elements add to (bit i: counts[i]).
    uint64_t countedHere = 0;
    int64_t elements = 0;
    // An array waits for its next element; an object for its next member name.
    bool awaiting = true;
    // An object's last member name, read only where some pattern leads.
    std::string name;
};

class Scanner {
public:
    explicit Scanner(const JsonScanLimits& limits)
        : limits_(limits)
        , totals_(limits.counts.size(), 0)
    {
        for (std::size_t count = 0; count < limits.counts.size(); ++count) {
            for (const std::vector<std::string>& path : limits.counts[count].paths)
                patterns_.push_back({ &path, count });
        }
        // Each path takes one bit of the 64-bit masks in Frame.
        assert(patterns_.size() <= 64);
        frames_.reserve(64);
    }

    std::optional<JsonLimitPassed> scan(std::string_view text)
    {
        for (const char character : text) {
            if (inString_) {
                readStringCharacter(character);
                continue;
            }
            switch (character) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case ':':
                break;
            case '"':
                // A string is a member name only in an object that awaits one; in {"a":"b"}
                // reading "a" clears awaiting, so "b" is a value.
                if (!frames_.empty() && !frames_.back().isArray && frames_.back().awaiting) {
                    Frame& object = frames_.back();
                    object.awaiting = false;
                    object.name.clear();
                    // The pointer stays valid while the name is read, since no frame is pushed or
                    // popped inside a string.
                    readingName_ = object.leadingHere != 0 ? &object.name : nullptr;
                } else {
                    if (const auto passed = startValue())
                        return passed;
                    readingName_ = nullptr;
                }
                inString_ = true;
                break;
            case '[':
            case '{':
                // Counted before the new frame is pushed, while the enclosing array is still on
                // top; a bracket that passes both limits therefore reports the count.
                if (const auto passed = startValue())
                    return passed;
                if (const auto passed = open(character == '['))
                    return passed;
                break;
            case ']':
            case '}':
                if (!frames_.empty())
                    frames_.pop_back();
                break;
            case ',':
                if (!frames_.empty())
                    frames_.back().awaiting = true;
                break;
            default:
                // A number or literal starts at its first character; the rest, such as the 2 in
                // 12, finds awaiting already false and adds nothing.
                if (const auto passed = startValue())
                    return passed;
                break;
            }
        }
        return std::nullopt;
    }

private:
    // A value begins: in an array it is the next element.
    std::optional<JsonLimitPassed> startValue()
    {
        if (frames_.empty() || !frames_.back().isArray || !frames_.back().awaiting)
            return std::nullopt;
        Frame& array = frames_.back();
        array.awaiting = false;
        ++array.elements;
        for (uint64_t counted = array.countedHere; counted != 0; counted &= counted - 1) {
            const auto count = static_cast<std::size_t>(std::countr_zero(counted));
            const JsonCountLimit& limit = limits_.counts[count];
            // With maxElements 3, two arrays of two elements each keep within the limit on their
            // own, but counted across the text the second array's last element makes 4.
            const int64_t total = limit.acrossText ? ++totals_[count] : array.elements;
            if (total > limit.maxElements)
                return JsonLimitPassed { JsonLimitPassed::Kind::count, count };
        }
        return std::nullopt;
    }

    std::optional<JsonLimitPassed> open(bool isArray)
    {
        // With nesting 2, "[[" is accepted and a third open bracket is refused, as two frames
        // stand already.
        if (static_cast<int64_t>(frames_.size()) >= limits_.nesting)
            return JsonLimitPassed { JsonLimitPassed::Kind::nesting, 0 };
        Frame frame;
        frame.isArray = isArray;
        if (frames_.empty()) {
            // Shifting a 64-bit value by 64 is undefined, so the full set is written out; three
            // patterns give binary 111.
            frame.leadingHere = patterns_.size() == 64 ? ~uint64_t(0) : (uint64_t(1) << patterns_.size()) - 1;
        } else {
            const Frame& parent = frames_.back();
            const std::size_t depth = frames_.size() - 1; // the parent's steps from the root
            const std::string_view step = parent.isArray ? jsonAnyElement : std::string_view(parent.name);
            // For { "chain", jsonAnyElement, "entries" }, the "chain" array matches step 0 and an
            // object in it step 1, both still leading; the "entries" array matches step 2, the
            // last, and is counted.
            for (uint64_t leading = parent.leadingHere; leading != 0; leading &= leading - 1) {
                const auto index = static_cast<std::size_t>(std::countr_zero(leading));
                const std::vector<std::string>& steps = *patterns_[index].steps;
                if (steps.size() <= depth || steps[depth] != step)
                    continue;
                if (steps.size() > depth + 1)
                    frame.leadingHere |= uint64_t(1) << index;
                else if (isArray)
                    frame.countedHere |= uint64_t(1) << patterns_[index].count;
            }
        }
        // parent refers into frames_, which this push may reallocate, so it comes after the last
        // use of parent.
        frames_.push_back(std::move(frame));
        return std::nullopt;
    }

    void readStringCharacter(char character)
    {
        if (hexDigitsLeft_ > 0) {
            const int digit = hexValue(character);
            escapedCode_ = escapedCode_ * 16 + (digit < 0 ? 0 : digit);
            if (--hexDigitsLeft_ == 0 && readingName_) {
                // No name a pattern holds has a character beyond ASCII; one
                // that cannot match any stands for the others.
                readingName_->push_back(escapedCode_ < 0x80 ? static_cast<char>(escapedCode_) : '\x7f');
            }
            return;
        }
        if (escaped_) {
            escaped_ = false;
            if (character == 'u') {
                hexDigitsLeft_ = 4;
                escapedCode_ = 0;
            } else if (readingName_) {
                readingName_->push_back(unescaped(character));
            }
            return;
        }
        if (character == '\\') {
            escaped_ = true;
        } else if (character == '"') {
            inString_ = false;
            readingName_ = nullptr;
        } else if (readingName_) {
            readingName_->push_back(character);
        }
    }

    static int hexValue(char character)
    {
        if (character >= '0' && character <= '9')
            return character - '0';
        if (character >= 'a' && character <= 'f')
            return character - 'a' + 10;
        if (character >= 'A' && character <= 'F')
            return character - 'A' + 10;
        return -1;
    }

    static char unescaped(char character)
    {
        switch (character) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return character; // '"', '\\' and '/' stand for themselves
        }
    }

    const JsonScanLimits& limits_;
    std::vector<Pattern> patterns_;
    std::vector<int64_t> totals_;
    std::vector<Frame> frames_;
    bool inString_ = false;
    bool escaped_ = false;
    int hexDigitsLeft_ = 0;
    int escapedCode_ = 0;
    // Where the string being read goes: the top frame's name, or null for values and for names no
    // pattern needs.
    std::string* readingName_ = nullptr;
};

} // namespace

std::optional<JsonLimitPassed> firstJsonLimitPassed(std::string_view text, const JsonScanLimits& limits)
{
    return Scanner(limits).scan(text);
}
