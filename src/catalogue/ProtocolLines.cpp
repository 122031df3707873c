/*
 * Writes a helper's lines to a descriptor that plug-in output cannot reach by way of standard
 * output, and splits such output into lines again. split and oneLine find breaks with the same
 * function, so a text made into one line by the writer is not cut apart by the reader.
 */
#include "catalogue/ProtocolLines.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

int protocolDescriptor = STDOUT_FILENO;

// The byte length of the line break that begins at `at`, or 0 when none does.
size_t lineBreakLength(std::string_view text, size_t at)
{
    switch (static_cast<unsigned char>(text[at])) {
    case '\n':
    case '\v':
    case '\f':
        return 1;
    case '\r':
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    case 0xC2:
        // substr stops at the end of the text, so a lone 0xC2 as last byte compares unequal and
        // counts as an ordinary byte.
        return text.substr(at, 2) == "\xC2\x85" ? 2 : 0;
    case 0xE2: {
        const std::string_view three = text.substr(at, 3);
        return three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9" ? 3 : 0;
    }
    default:
        return 0;
    }
}

void writeWhole(std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take only a part, say 40 of 100 bytes; the loop then goes on with the other
        // 60.
        const ssize_t written = ::write(protocolDescriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // the application is gone or its file is full: nobody reads on
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

void ProtocolLines::takeStandardOutput()
{
    // Text still buffered would otherwise come out on standard error after the switch.
    std::fflush(stdout);
    // Takes the lowest free descriptor from 3 up, clear of the standard streams, and closes it in
    // any program the helper executes.
    const int duplicate = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (duplicate < 0)
        return; // lines stay on standard output: still read, only less protected
    protocolDescriptor = duplicate;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

void ProtocolLines::writeLine(std::string_view line)
{
    writeWhole(oneLine(line) + '\n');
}

void ProtocolLines::writeText(std::string_view text)
{
    writeWhole(text);
}

std::vector<std::string_view> ProtocolLines::split(std::string_view output)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t at = 0;
    while (at < output.size()) {
        const size_t length = lineBreakLength(output, at);
        if (length == 0) {
            ++at;
            continue;
        }
        // Two breaks in a row leave nothing between them, so "a\n\nb" gives only a and b.
        if (at > start)
            lines.push_back(output.substr(start, at - start));
        at += length;
        start = at;
    }
    // The last line counts even without a break after it, as when a helper ends in mid-line.
    if (start < output.size())
        lines.push_back(output.substr(start));
    return lines;
}

std::string ProtocolLines::oneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = lineBreakLength(text, at);
        // A carriage return and line feed pair is one break, like in split.
        line += length == 0 ? text[at] : ' ';
        at += length == 0 ? 1 : length;
    }
    return line;
}

std::string ProtocolLines::escapeLineBreaksInJSON(std::string_view json)
{
    std::string escaped;
    escaped.reserve(json.size());
    for (size_t at = 0; at < json.size();) {
        const std::string_view rest = json.substr(at);
        // The two bytes become a six-character escape that a JSON parser reads as the same
        // character.
        if (rest.starts_with("\xC2\x85")) {
            escaped += "\\u0085";
            at += 2;
        } else if (rest.starts_with("\xE2\x80\xA8")) {
            escaped += "\\u2028";
            at += 3;
        } else if (rest.starts_with("\xE2\x80\xA9")) {
            escaped += "\\u2029";
            at += 3;
        } else {
            escaped += json[at++];
        }
    }
    return escaped;
}
