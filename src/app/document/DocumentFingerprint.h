#pragma once

#include "app/document/ProjectFile.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class PluginModuleInstance;

// The dirty check's fingerprint of the working state, made without encoding
// again what did not change. The document's small part (the shell: source,
// evolve, creatures, the selected curve) is encoded every time; the rest goes
// in as digests, each kept until its part changes: a slot's settings by the
// slot's revision, the LFO curves by theirs, and by the value itself what is
// replaced whole and shared rather than changed in place (a slot's MIDI
// sequence, the record kept for a plug-in that could not be restored, the
// starting point). Large parts are digested from their values, without a JSON
// tree, and the digests a fingerprint lacks can be made on another thread
// beforehand (missingDigests, then remember), so a check costs the same for a
// small document and one at every count a document may hold, and a change
// undone gives the fingerprint of before again. Equal documents give equal
// fingerprints; different ones differ but for a hash collision of SHA-256.
// Main thread, but for Work::run.
class DocumentFingerprint {
public:
    using Digest = std::array<char, 32>;

    // The parts of the working state besides the shell.
    struct Parts {
        // In document order: instrument, sampler pitch, then the chain.
        std::vector<const PluginModuleInstance*> slotList;
        // The LFO curves' tree, made only when they changed (see curvesChanged).
        std::function<nlohmann::json()> curves;
        // Never null.
        std::shared_ptr<const std::optional<StartingPoint>> startingPoint;
    };

    // Digests a fingerprint lacks, with what they are made of: the settings of
    // the slots that changed are copied (a few thousand tracked parameters at
    // most), everything large is shared.
    class Work {
    public:
        bool isEmpty() const;
        // About how many bytes run() digests.
        size_t size() const;
        // Any thread, once.
        void run();
        void append(Work&& other);

    private:
        friend class DocumentFingerprint;
        struct Settings {
            QUuid slot;
            uint64_t revision = 0;
            PluginSlotData record; // without its saved state and MIDI sequence
            Digest digest {};
        };
        struct Kept {
            std::shared_ptr<const PluginSlotData> record;
            std::array<Digest, 3> digests {};
        };
        struct Sequence {
            std::shared_ptr<const std::optional<MIDISequence>> sequence;
            Digest digest {};
        };
        struct Point {
            std::shared_ptr<const std::optional<StartingPoint>> point;
            Digest digest {};
        };
        std::vector<Settings> settings_;
        std::vector<Kept> kept_;
        std::vector<Sequence> sequences_;
        std::optional<Point> point_;
    };

    // Work of at most this size is done where the fingerprint is asked for;
    // a few milliseconds.
    static constexpr size_t quickWork = 256 * 1024;

    // Raised by the LFO curves' owner on a change.
    void curvesChanged() { ++curvesRevision_; }

    // `shell` is the document without slots, LFO curves and starting point; an
    // untitled one (`hasFile` false) counts without its evolve input and DNA
    // choice. Makes the digests it lacks on the calling thread.
    QByteArray make(const ProjectFile& shell, bool hasFile, const Parts& parts);

    // The digests that make would lack for these parts, for one slot or for
    // the starting point.
    Work missingDigests(const Parts& parts);
    Work missingDigests(const PluginModuleInstance& slot);
    Work missingDigests(const std::shared_ptr<const std::optional<StartingPoint>>& startingPoint);
    // Keeps the digests of work that has run. Digests of values that have
    // changed since are kept only for as long as those values live.
    void remember(Work&& work);

private:
    struct SettingsDigest {
        uint64_t revision = 0;
        Digest digest {};
    };
    template <typename Digests>
    struct SharedDigest {
        std::weak_ptr<const void> value;
        Digests digests {};
    };
    // By the address of a shared value, checked against the value itself so
    // that another value at the same address is never taken for it.
    template <typename Digests>
    using SharedDigests = std::unordered_map<const void*, SharedDigest<Digests>>;

    void addMissing(Work& work, const PluginModuleInstance& slot) const;
    template <typename Digests>
    static const Digests* find(const SharedDigests<Digests>& digests, const std::shared_ptr<const void>& value);
    void forgetExpired();

    QHash<QUuid, SettingsDigest> settings_;
    SharedDigests<std::array<Digest, 3>> kept_;
    SharedDigests<Digest> sequences_;
    SharedDigests<Digest> points_;
    uint64_t curvesRevision_ = 0;
    uint64_t curvesDigestRevision_ = UINT64_MAX;
    Digest curvesDigest_ {};
    // What the last fingerprint was made of, and its digests.
    std::vector<std::pair<QUuid, uint64_t>> lastSlots_;
    uint64_t lastCurvesRevision_ = UINT64_MAX;
    std::weak_ptr<const std::optional<StartingPoint>> lastStartingPoint_;
    QByteArray lastDigests_;
};
