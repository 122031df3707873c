#pragma once

#include "app/document/ProjectFile.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class PluginModuleInstance;

// The dirty check's fingerprint of the working state, made without encoding
// again what did not change. The document's small part (the shell: source,
// evolve, creatures, the selected curve) is encoded every time; each slot, the
// LFO curves and the starting point go in as hashes of their encoded records,
// made again only when their revision has moved. So a check costs the same
// for a small document and one holding hundreds of megabytes of kept plug-in
// state, and a change undone gives the fingerprint of before again. Equal
// documents give equal fingerprints; different ones differ but for a hash
// collision of SHA-256. Main thread.
class DocumentFingerprint {
public:
    // The parts with revisions of their own, raised by their owner on a change.
    enum class Part { lfoCurves, startingPoint };
    void partChanged(Part part);

    // `shell` is the document without slots, LFO curves and starting point; an
    // untitled one (`hasFile` false) counts without its evolve input and DNA
    // choice. `slotList` holds the slots in document order; `curves` and `startingPoint` give
    // those parts' trees when they have to be encoded again.
    QByteArray make(const ProjectFile& shell, bool hasFile, const std::vector<const PluginModuleInstance*>& slotList,
        const std::function<nlohmann::json()>& curves, const std::function<nlohmann::json()>& startingPoint);

    // A kept record (a slot's plug-in that could not be restored) is hashed
    // whole, saved state included, which takes long for a large one: its
    // digest can be made on any thread beforehand and handed in, and a slot
    // that keeps that very record then uses it.
    using Digest = std::array<char, 32>;
    static Digest keptRecordDigest(const PluginSlotData& record);
    void rememberKeptRecordDigests(
        const std::vector<std::pair<std::shared_ptr<const PluginSlotData>, Digest>>& digests);

private:
    struct SlotDigest {
        uint64_t revision = 0;
        Digest digest {};
    };
    struct PartDigest {
        uint64_t revision = 0;
        uint64_t madeAt = UINT64_MAX;
        Digest digest {};
    };

    static Digest digestOf(const nlohmann::json& tree);
    const Digest& slotDigest(const PluginModuleInstance& slot);
    const Digest& partDigest(Part part, const std::function<nlohmann::json()>& tree);

    QHash<QUuid, SlotDigest> slots_;
    // Digests made beforehand, by record (which the entry watches, so that
    // another record at the same address is never taken for it).
    struct KeptDigest {
        std::weak_ptr<const PluginSlotData> record;
        Digest digest {};
    };
    std::unordered_map<const PluginSlotData*, KeptDigest> keptDigests_;
    std::array<PartDigest, 2> parts_;
    // The slots and revisions the last fingerprint was made of, and its digests.
    std::vector<std::pair<QUuid, uint64_t>> lastSlots_;
    std::array<uint64_t, 2> lastPartRevisions_ { UINT64_MAX, UINT64_MAX };
    QByteArray lastDigests_;
};
