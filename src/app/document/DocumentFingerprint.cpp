#include "app/document/DocumentFingerprint.h"

#include "app/document/SlotCapture.h"
#include "chain/PluginModuleInstance.h"

#include <QCryptographicHash>

#include <cstring>

void DocumentFingerprint::partChanged(Part part)
{
    ++parts_[static_cast<size_t>(part)].revision;
}

DocumentFingerprint::Digest DocumentFingerprint::digestOf(const nlohmann::json& tree)
{
    const std::string text = tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const QByteArray hash = QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
        QCryptographicHash::Sha256);
    Digest digest {};
    std::memcpy(digest.data(), hash.constData(), digest.size());
    return digest;
}

DocumentFingerprint::Digest DocumentFingerprint::keptRecordDigest(const PluginSlotData& record)
{
    return digestOf(record.toJson());
}

void DocumentFingerprint::rememberKeptRecordDigests(
    const std::vector<std::pair<std::shared_ptr<const PluginSlotData>, Digest>>& digests)
{
    std::erase_if(keptDigests_, [](const auto& entry) { return entry.second.record.expired(); });
    for (const auto& [record, digest] : digests)
        keptDigests_[record.get()] = { record, digest };
}

const DocumentFingerprint::Digest& DocumentFingerprint::slotDigest(const PluginModuleInstance& slot)
{
    const auto found = slots_.find(slot.id());
    if (found != slots_.end() && found->revision == slot.revision())
        return found->digest;
    SlotDigest& made = slots_[slot.id()];
    made.revision = slot.revision();
    const std::shared_ptr<const PluginSlotData> kept
        = !slot.descriptor() && slot.missingPluginData() ? slot.missingPluginData()->slotData : nullptr;
    const auto known = kept ? keptDigests_.find(kept.get()) : keptDigests_.end();
    if (known != keptDigests_.end() && known->second.record.lock() == kept)
        made.digest = known->second.digest;
    else
        made.digest = digestOf(makeSlotData(slot, false).toJson());
    return made.digest;
}

const DocumentFingerprint::Digest& DocumentFingerprint::partDigest(Part part,
    const std::function<nlohmann::json()>& tree)
{
    PartDigest& cached = parts_[static_cast<size_t>(part)];
    if (cached.madeAt != cached.revision) {
        cached.digest = digestOf(tree());
        cached.madeAt = cached.revision;
    }
    return cached.digest;
}

QByteArray DocumentFingerprint::make(const ProjectFile& shell, bool hasFile,
    const std::vector<const PluginModuleInstance*>& slotList, const std::function<nlohmann::json()>& curves,
    const std::function<nlohmann::json()>& startingPoint)
{
    ProjectFile counted = shell;
    if (!hasFile) {
        counted.evolve.options.input = EvolveOptions::Input::original;
        counted.evolve.options.inheritDNA = true;
    }
    QByteArray fingerprint = counted.encoded();

    // Nothing moved since the last time: the digests stand, and checking that
    // costs one comparison per slot.
    const std::array<uint64_t, 2> partRevisions { parts_[0].revision, parts_[1].revision };
    bool unchanged = partRevisions == lastPartRevisions_ && slotList.size() == lastSlots_.size();
    for (size_t index = 0; unchanged && index < slotList.size(); ++index)
        unchanged = lastSlots_[index] == std::pair(slotList[index]->id(), slotList[index]->revision());

    if (!unchanged) {
        lastDigests_.clear();
        lastDigests_.reserve(static_cast<qsizetype>((slotList.size() + 2) * sizeof(Digest)));
        lastSlots_.clear();
        lastSlots_.reserve(slotList.size());
        QHash<QUuid, SlotDigest> seen;
        for (const PluginModuleInstance* slot : slotList) {
            const Digest& digest = slotDigest(*slot);
            lastDigests_.append(digest.data(), static_cast<qsizetype>(digest.size()));
            lastSlots_.emplace_back(slot->id(), slot->revision());
            seen.insert(slot->id(), slots_.value(slot->id()));
        }
        // Slots that left the document are forgotten.
        slots_ = std::move(seen);
        for (const auto& [part, tree] : { std::pair(Part::lfoCurves, &curves), std::pair(Part::startingPoint, &startingPoint) }) {
            const Digest& digest = partDigest(part, *tree);
            lastDigests_.append(digest.data(), static_cast<qsizetype>(digest.size()));
        }
        lastPartRevisions_ = partRevisions;
    }
    fingerprint.append(lastDigests_);
    return fingerprint;
}
