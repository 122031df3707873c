#pragma once

#include "engine/SoundItem.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <set>
#include <vector>

// The creatures world as the main window drives it: every render swims as a
// creature in its column's colours, the renders the user selected are drawn
// highlighted, and the waveform of the playing render lies behind them. The
// window owns one world for its life; the creatures library implements it.
// Main thread only.
class CreatureWorld {
public:
    virtual ~CreatureWorld() = default;

    // Shows the renders as the creatures of the column with that index.
    virtual void setColumn(const std::vector<SoundItem>& renders, int column) = 0;
    // The creatures of these renders fade out and leave the scene.
    virtual void removeCreatures(const std::set<QUuid>& soundIDs) = 0;
    // Where the column with that index lies on screen (its left and right
    // edges in the window's coordinates); the creatures keep to the columns
    // noted so far.
    virtual void setColumnFrame(int column, double minX, double maxX) = 0;
    // Lets every creature leave, forgets the columns' colours and places and the
    // waveform, and shows the start creature; without `force` nothing happens
    // while only the start creature is on screen.
    virtual void reset(bool force) = 0;
    // A new random start colour combination and new random genes.
    virtual void randomize() = 0;

    // What a project document keeps of the world: the colour combination it
    // started with and the start creature's genes.
    virtual int startCombination() const = 0;
    virtual std::vector<double> randomGenes() const = 0;
    // Takes a document's start combination (a random one when none or not in the
    // palette) and genes (16 new random ones unless there are exactly 16; each
    // clamped to 0…1), then resets the world.
    virtual void restore(std::optional<int> startCombination, std::vector<double> genes) = 0;

    // The renders whose creatures are drawn highlighted.
    virtual void setHighlightedSoundIDs(const std::set<QUuid>& soundIDs) = 0;
    // Fades the waveforms shown so far and shows the render's, in the shades of
    // its column's colour combination (unless the waveform opacity preference
    // hides waveforms).
    virtual void showWaveform(const SoundItem& render, int column) = 0;
    virtual void fadeOutWaveform() = 0;

    // Called with the render's identifier when its creature is clicked or
    // double-clicked; each replaces the previous action.
    virtual void setOnCreatureClicked(std::function<void(const QUuid&)> action) = 0;
    virtual void setOnCreatureDoubleClicked(std::function<void(const QUuid&)> action) = 0;
};
