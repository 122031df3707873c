// libFuzzer target for project documents. Any input must either be refused
// with a ProjectFileError or decode into records that encode, decode again into
// equal records, and encode again into the same bytes. A broken promise aborts,
// which the fuzzer (and the test that replays the seed corpus) reports as a crash.

#include "app/document/ProjectFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "document fuzzer: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ProjectFile first;
    try {
        first = ProjectFile::decoded(bytes);
    } catch (const ProjectFileError&) {
        return 0;
    }
    QByteArray encoded;
    try {
        encoded = first.encoded();
    } catch (const ProjectFileError&) {
        require(false, "a decoded document encodes");
    }
    ProjectFile second;
    try {
        second = ProjectFile::decoded(encoded);
    } catch (const ProjectFileError&) {
        require(false, "an encoded document decodes");
    }
    require(second == first, "decoding the encoding gives equal records");
    require(second.encoded() == encoded, "equal records encode to equal bytes");
    return 0;
}
