#pragma once

#include <string>
#include <string_view>

// A plug-in's own text (a class, vendor or parameter name, a value's text) made
// fit to show on one line: tabs and line breaks (line feed, carriage return,
// line and paragraph separators) become one space, a run of them one space in
// all; every other C0 or C1 control character and DEL is dropped; the
// bidirectional embedding, override and isolate controls (U+202A to U+202E,
// U+2066 to U+2069), which would reorder the text around it, are removed; and
// so are the noncharacters (U+FFFE, U+FFFF and the others), which no font draws.
// Everything else stays as it is. `text` is UTF-8; a sequence that is not
// becomes U+FFFD. Any thread.
std::string cleanPluginText(std::string_view text);
