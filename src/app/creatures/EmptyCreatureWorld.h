#pragma once

#include "app/creatures/CreatureWorld.h"

#include <algorithm>

// The creature world while no creatures panel is mounted: it shows nothing
// and keeps what a document stores of the world (its start combination and
// genes), so opening and saving a document keeps them. Main thread only.
class EmptyCreatureWorld final : public CreatureWorld {
public:
    static constexpr std::size_t geneCount = 16;

    void setColumn(const std::vector<SoundItem>&, int) override {}
    void removeCreatures(const std::set<QUuid>&) override {}
    void setColumnFrame(int, double, double) override {}
    void reset(bool) override {}
    void randomize() override {}
    int startCombination() const override { return startCombination_; }
    std::vector<double> randomGenes() const override { return genes_; }
    void restore(std::optional<int> startCombination, std::vector<double> genes) override
    {
        startCombination_ = startCombination.value_or(0);
        if (genes.size() == geneCount) {
            for (double& gene : genes)
                gene = std::clamp(gene, 0.0, 1.0);
            genes_ = std::move(genes);
        }
    }
    void setHighlightedSoundIDs(const std::set<QUuid>&) override {}
    void showWaveform(const SoundItem&, int) override {}
    void fadeOutWaveform() override {}
    void setOnCreatureClicked(std::function<void(const QUuid&)>) override {}
    void setOnCreatureDoubleClicked(std::function<void(const QUuid&)>) override {}

private:
    int startCombination_ = 0;
    std::vector<double> genes_ = std::vector<double>(geneCount, 0.5);
};
