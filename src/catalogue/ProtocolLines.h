#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines a helper process writes for the application that started it, and
// how the application splits them apart again.
//
// A plug-in runs inside the helper and may print anything on standard output.
// The helper therefore writes its lines to a descriptor of its own, duplicated
// from standard output before any plug-in is loaded; standard output itself is
// then pointed at standard error, which the application sends to the null
// device. A plug-in that prints "RESULT:" does not reach the application.
class ProtocolLines {
public:
    ProtocolLines() = delete;

    // Moves standard output aside as above. Call once, before any plug-in code
    // runs; until then the lines go to standard output. Main thread.
    static void takeStandardOutput();
    // Writes `line` and one line feed, whole, to the protocol descriptor. Line
    // breaks inside `line` become blanks, so one call always makes one line.
    // Unbuffered: nothing is left to flush. Any thread.
    static void writeLine(std::string_view line);
    // Writes `text` as it stands: a readable description of several lines.
    static void writeText(std::string_view text);

    // The non-empty lines of a helper's output, split at every line break: line
    // feed, carriage return, vertical tab, form feed, next line (U+0085), line and
    // paragraph separators (U+2028, U+2029). Views into `output`. Any thread.
    static std::vector<std::string_view> split(std::string_view output);
    // `text` with every line break of `split` replaced by one blank. Any thread.
    static std::string oneLine(std::string_view text);
    // Compact JSON fit for one line: the JSON writer escapes line feeds and the
    // other control characters inside texts but leaves next line and the line and
    // paragraph separators as they are; they become \u escapes, so the value reads
    // back unchanged. Outside texts compact JSON has no such characters. Any thread.
    static std::string escapeLineBreaksInJSON(std::string_view json);
};
