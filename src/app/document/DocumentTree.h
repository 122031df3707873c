#pragma once

#include "core/AtomicFileWriter.h"

#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <optional>
#include <string_view>

// A document's JSON tree on its way in and out.
namespace DocumentTree {

// The tree of JSON text, holding only the members the document's readers read:
// any other member is skipped while parsing and never built, so a document
// padded with data this version does not know costs no memory for it. A member
// whose value is of a kind its reader does not take keeps its kind but not its
// content. None when the text is not JSON. Any thread.
std::optional<nlohmann::json> parseKnownMembers(std::string_view text);

// Writes the tree as the document's text (pretty-printed with two spaces, keys
// sorted, slashes not escaped, invalid UTF-8 replaced: the bytes of
// ProjectFile::encoded) into `file` piece by piece, never holding the whole
// text. Stops once the text would pass `maxBytes`; a failed write is the
// file's (see its errorString). Any thread.
enum class WriteResult { written, tooLarge, failed };
WriteResult write(const nlohmann::json& tree, AtomicFileWriter& file, qint64 maxBytes);

} // namespace DocumentTree
