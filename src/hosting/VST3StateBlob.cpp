/*
 * Splits a stored state blob into its component and controller parts and joins the two back into
 * one. Reading walks forward with a running count of the bytes left, and each length is compared
 * with that count before it is used to slice. Both directions apply the same size cap, so a blob
 * that write returns also passes the cap in read. A failure comes back as an empty optional, with
 * a sentence for the user when the caller gave a place for it.
 */
#include "hosting/VST3StateBlob.h"

#include <QtEndian>

#include <cstdint>

namespace {

constexpr qint64 lengthBytes = 4;

uint32_t lengthAt(QByteArrayView blob, qint64 offset)
{
    // The caller must already know that four bytes exist at the offset. The offset need not be
    // aligned, as the second length can start anywhere.
    return qFromLittleEndian<uint32_t>(blob.data() + offset);
}

void appendLength(QByteArray& blob, qint64 length)
{
    char bytes[lengthBytes];
    // Narrowing loses nothing, because write has held the total to maximumBytes before it appends
    // a length.
    qToLittleEndian(static_cast<uint32_t>(length), bytes);
    blob.append(bytes, lengthBytes);
}

std::optional<VST3StateBlob> refuse(std::string* reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
    return std::nullopt;
}

std::string tooLarge(qint64 bytes)
{
    return "The plug-in state is too large: it needs " + std::to_string(bytes) + " bytes, and at most "
        + std::to_string(VST3StateBlob::maximumBytes) + " are accepted.";
}

} // namespace

std::optional<VST3StateBlob> VST3StateBlob::read(QByteArrayView blob, std::string* reason)
{
    const qint64 size = blob.size();
    if (size < lengthBytes) {
        return refuse(reason,
            "The plug-in state is damaged: it has " + std::to_string(size) + " bytes, too few for its first length.");
    }
    // Every length is a 32-bit number read into 64 bits, so no sum below can wrap.
    const qint64 componentBytes = lengthAt(blob, 0);
    // The cap comes before the comparison with the bytes present, so an enormous claimed length is
    // reported as too large, not as damaged.
    if (lengthBytes + componentBytes + lengthBytes > maximumBytes)
        return refuse(reason, tooLarge(lengthBytes + componentBytes + lengthBytes));
    qint64 remaining = size - lengthBytes;
    if (componentBytes > remaining) {
        return refuse(reason,
            "The plug-in state is damaged: its component part claims " + std::to_string(componentBytes)
                + " bytes, but only " + std::to_string(remaining) + " follow.");
    }
    remaining -= componentBytes;
    if (remaining < lengthBytes)
        return refuse(reason, "The plug-in state is damaged: it ends before the length of its controller part.");
    // With parts of 3 and 2 bytes the blob has 13: 9 remain after the first length, 6 after the
    // component and 2 after this length, just what the controller needs.
    remaining -= lengthBytes;
    const qint64 controllerBytes = lengthAt(blob, lengthBytes + componentBytes);
    if (lengthBytes + componentBytes + lengthBytes + controllerBytes > maximumBytes)
        return refuse(reason, tooLarge(lengthBytes + componentBytes + lengthBytes + controllerBytes));
    if (controllerBytes > remaining) {
        return refuse(reason,
            "The plug-in state is damaged: its controller part claims " + std::to_string(controllerBytes)
                + " bytes, but only " + std::to_string(remaining) + " follow.");
    }
    VST3StateBlob parts;
    // The parts borrow the caller's bytes, so the blob must outlive the result.
    parts.component = blob.sliced(lengthBytes, componentBytes);
    parts.controller = blob.sliced(lengthBytes + componentBytes + lengthBytes, controllerBytes);
    return parts;
}

std::optional<QByteArray> VST3StateBlob::write(QByteArrayView component, QByteArrayView controller, std::string* reason)
{
    const qint64 total = lengthBytes + component.size() + lengthBytes + controller.size();
    if (total > maximumBytes) {
        if (reason)
            *reason = tooLarge(total);
        return std::nullopt;
    }
    QByteArray blob;
    blob.reserve(total);
    appendLength(blob, component.size());
    blob.append(component);
    appendLength(blob, controller.size());
    blob.append(controller);
    return blob;
}
