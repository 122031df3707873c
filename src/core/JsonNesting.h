#pragma once

#include <string_view>

// Whether JSON text nests arrays and objects at most `limit` deep. Brackets
// inside strings do not count; text that is not JSON is left for the parser to
// refuse. Checked before parsing text from disk: a tree nested millions deep
// parses, but copying or printing it overflows the stack. Any thread.
bool jsonNestsWithin(std::string_view text, int limit);
