// The reconciliation of records with creatures on screen, the fair quotas it
// works to, and the spread of resting looks down each column.

#include "creatures/CreaturesScene.h"

#include "core/AppSettings.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// The most a look moves from one record to the next down a column.
constexpr double lookStep = 0.17;

} // namespace

int CreaturesScene::cappedTotal(int cap, const ColumnCounts& demand)
{
    int total = 0;
    for (const auto& [column, count] : demand)
        total += std::min(count, cap);
    return total;
}

CreaturesScene::ColumnCounts CreaturesScene::fairQuotas(const ColumnCounts& demand, int budget)
{
    budget = std::max(budget, 0);
    int sum = 0;
    int largest = 0;
    for (const auto& [column, count] : demand) {
        sum += count;
        largest = std::max(largest, count);
    }
    if (sum <= budget)
        return demand;

    // The largest cap whose capped total fits. The total grows with the cap,
    // so halving finds the same cap as counting up, without a step per point
    // of a large budget. It fits at 0 and, as the demands do not, not at the
    // largest demand.
    int fits = 0;
    int exceeds = largest;
    while (exceeds - fits > 1) {
        const int middle = fits + (exceeds - fits) / 2;
        (cappedTotal(middle, demand) <= budget ? fits : exceeds) = middle;
    }
    const int cap = fits;

    ColumnCounts quotas;
    int leftover = budget;
    for (const auto& [column, count] : demand) {
        quotas[column] = std::min(count, cap);
        leftover -= quotas[column];
    }
    for (const auto& [column, count] : demand) {
        if (leftover <= 0)
            break;
        if (count > cap) {
            quotas[column] = cap + 1;
            --leftover;
        }
    }
    return quotas;
}

CreaturesScene::ColumnCounts CreaturesScene::demand() const
{
    ColumnCounts counts;
    for (const auto& [column, records] : columnRecords_)
        counts.emplace_hint(counts.end(), column, static_cast<int>(records.size()));
    return counts;
}

CreaturesScene::ColumnCounts CreaturesScene::columnQuotas() const
{
    return fairQuotas(demand(), AppSettings::maxCreaturesOnScreen());
}

std::vector<Creature::Look> CreaturesScene::restingLooks(int count)
{
    // Each record's look follows from the one before it, so a column is one pass.
    std::vector<Creature::Look> looks;
    looks.reserve(static_cast<size_t>(std::max(count, 0)));
    Creature::Look look = Creature::plainLook;
    for (int n = 0; n < count; ++n) {
        if (n > 0) {
            const double t = std::min(1.0, std::max(0.0, static_cast<double>(n) / (count - 1)));
            const double q = 0.5 * std::pow(t, 1.5);
            look.opacity = std::max(1 - q, look.opacity - lookStep);
            look.darkening = std::min(q, look.darkening + lookStep);
        }
        looks.push_back(look);
    }
    return looks;
}

void CreaturesScene::spreadLooks()
{
    const ColumnCounts counts = demand();
    // The columns whose count changed since the last spread, both lists being sorted.
    std::vector<int> changed;
    auto now = counts.begin();
    auto before = spreadCounts_.begin();
    while (now != counts.end() || before != spreadCounts_.end()) {
        if (before == spreadCounts_.end() || (now != counts.end() && now->first < before->first)) {
            changed.push_back((now++)->first);
        } else if (now == counts.end() || before->first < now->first) {
            changed.push_back((before++)->first);
        } else {
            if (now->second != before->second)
                changed.push_back(now->first);
            ++now;
            ++before;
        }
    }

    for (const int column : changed) {
        const auto found = columnRecords_.find(column);
        if (found == columnRecords_.end())
            continue;
        const std::vector<Creature::Look> looks = restingLooks(static_cast<int>(found->second.size()));
        size_t position = 0;
        for (const auto& [sequence, id] : found->second) {
            const Creature::Look look = looks[position++];
            records_.at(id).restingLook = look;
            const auto shown = soundCreatures_.find(id);
            if (shown == soundCreatures_.end())
                continue;
            Creature& creature = *shown->second.front();
            if (creature.restingLook == look)
                continue;
            creature.restingLook = look;
            if (creature.appearance == Creature::Appearance::resting)
                creature.applyLook(false);
        }
    }
    spreadCounts_ = counts;
}

void CreaturesScene::reconcile()
{
    spreadLooks();
    if (!isReady_)
        return;
    const int budget = std::max(AppSettings::maxCreaturesOnScreen(), 0);
    const ColumnCounts quotas = fairQuotas(demand(), budget);

    // Surplus: columns over their quota send away the creatures first in the
    // eviction order (not highlighted, then nearest an edge; stable).
    std::unordered_map<int, std::vector<Creature*>> present;
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (creature->column && !creature->isLeaving)
            present[*creature->column].push_back(creature.get());
    }
    for (const auto& [column, quota] : quotas) {
        const auto found = present.find(column);
        if (found == present.end() || static_cast<int>(found->second.size()) <= quota)
            continue;
        std::vector<std::pair<double, Creature*>> order;
        order.reserve(found->second.size());
        for (Creature* creature : found->second)
            order.emplace_back(edgeDistance(*creature), creature);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            if (a.second->isHighlighted != b.second->isHighlighted)
                return !a.second->isHighlighted;
            return a.first < b.first;
        });
        const size_t surplus = found->second.size() - static_cast<size_t>(quota);
        for (size_t i = 0; i < surplus; ++i)
            sendAway(*order[i].second);
    }

    // Orphans, whose records are gone, leave too.
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (creature->column && creature->soundID && !creature->isLeaving && !records_.contains(*creature->soundID))
            sendAway(*creature);
    }

    // Room: leavers count until they are removed beyond the edge.
    std::unordered_map<int, int> staying;
    int onScreen = 0;
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (!creature->column)
            continue;
        ++onScreen;
        if (!creature->isLeaving)
            ++staying[*creature->column];
    }
    int remaining = budget - onScreen;
    if (remaining <= 0)
        return;

    // Spawning, lowest columns first, oldest records first; a sound with any
    // creature on screen (leaving ones too) waits.
    bool spawned = false;
    for (const auto& [column, quota] : quotas) {
        if (remaining <= 0)
            break;
        int wanted = std::min(remaining, quota - staying[column]);
        const auto found = columnRecords_.find(column);
        if (wanted <= 0 || found == columnRecords_.end())
            continue;
        for (const auto& [sequence, id] : found->second) {
            if (wanted <= 0)
                break;
            if (soundCreatures_.contains(id))
                continue;
            const CreatureRecord& record = records_.at(id);
            addCreatureOf(record);
            addFlake(record);
            spawned = true;
            --wanted;
            --remaining;
        }
    }
    // Restyling after each spawn or once after all of them ends the same:
    // nothing moves in between, and the highlight does not change.
    if (spawned)
        restyleAppearances();
}
