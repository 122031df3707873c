#pragma once

// A creature world that records what the window asks of it, for tests of the
// window's state without the creatures library.

#include "app/creatures/CreatureWorld.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class RecordingCreatureWorld final : public CreatureWorld {
public:
    // Every call in order: "setColumn 2", "remove", "column frame 1", "reset",
    // "reset force", "randomize", "restore", "highlight", "waveform <column>",
    // "fade waveform".
    std::vector<std::string> calls;
    std::vector<std::vector<SoundItem>> shownColumns; // the renders of each setColumn
    std::set<QUuid> highlighted;
    std::set<QUuid> removed; // every render whose creature was removed
    std::map<int, std::pair<double, double>> columnFrames; // left and right edge by column
    std::optional<QUuid> waveformSoundID; // the render whose waveform shows
    int combination = 3;
    std::vector<double> genes = std::vector<double>(16, 0.5);
    std::function<void(const QUuid&)> onClicked;
    std::function<void(const QUuid&)> onDoubleClicked;

    void setColumn(const std::vector<SoundItem>& renders, int column) override
    {
        calls.push_back("setColumn " + std::to_string(column));
        shownColumns.push_back(renders);
    }
    void removeCreatures(const std::set<QUuid>& soundIDs) override
    {
        calls.push_back("remove");
        removed.insert(soundIDs.begin(), soundIDs.end());
    }
    void setColumnFrame(int column, double minX, double maxX) override
    {
        calls.push_back("column frame " + std::to_string(column));
        columnFrames[column] = { minX, maxX };
    }
    void reset(bool force) override { calls.push_back(force ? "reset force" : "reset"); }
    void randomize() override
    {
        calls.push_back("randomize");
        ++combination;
    }
    int startCombination() const override { return combination; }
    std::vector<double> randomGenes() const override { return genes; }
    void restore(std::optional<int> startCombination, std::vector<double> newGenes) override
    {
        calls.push_back("restore");
        combination = startCombination.value_or(0);
        genes = std::move(newGenes);
    }
    void setHighlightedSoundIDs(const std::set<QUuid>& soundIDs) override
    {
        calls.push_back("highlight");
        highlighted = soundIDs;
    }
    void showWaveform(const SoundItem& render, int column) override
    {
        calls.push_back("waveform " + std::to_string(column));
        waveformSoundID = render.id;
    }
    void fadeOutWaveform() override
    {
        calls.push_back("fade waveform");
        waveformSoundID.reset();
    }
    void setOnCreatureClicked(std::function<void(const QUuid&)> action) override { onClicked = std::move(action); }
    void setOnCreatureDoubleClicked(std::function<void(const QUuid&)> action) override
    {
        onDoubleClicked = std::move(action);
    }
};
