#pragma once

#include "creatures/ColorShades.h"

#include <QColor>
#include <QString>

#include <map>
#include <set>
#include <vector>

// The colour families of the creature columns: the colours of the palette
// file and their numbered combinations, so that neighbouring columns can
// share a colour. Built once from the file and never changed.
//
// The file is a JSON object whose "colors" array gives the colour indices in
// order; of each entry only "rgb_array" (red, green, blue, 0…255) and
// "combinations" (the numbers of the combinations it belongs to) are read,
// both required. The theme colours read the same file for their own purpose.
//
// Random draws come from systemRandom(). Main thread only.
class ColorPalette {
public:
    // Combination number to its colour indices, in ascending colour order.
    using Combinations = std::map<int, std::vector<int>>;

    // Reads the palette file at `path`. A file that is missing, unreadable or
    // not of the form above is not reported: the palette is white and grey
    // with the one combination 0 = {0, 1}. Only combinations of two or more
    // colours are kept; when none is, the colours stay and the combination
    // 0 = {0, 1} is added. A short "rgb_array" counts its missing parts as 0,
    // every part is clamped to 0…255, and its entry keeps its colour index. A
    // combination number that does not fit an int makes the file unreadable.
    explicit ColorPalette(const QString& path);

    // The palette of the file compiled into the application, made on first use.
    static ColorPalette& shared();

    const std::vector<QColor>& colors() const { return colors_; }
    const Combinations& combinations() const { return combinations_; }

    // A combination number drawn uniformly; 0 when there is none.
    int randomCombination() const;

    // The combination for a new column after one showing `previous`: an
    // unused combination sharing a colour with `previous` when there is one,
    // else any unused one, else any at all, each drawn uniformly.
    int nextCombination(int previous, const std::set<int>& used) const;

    // The shades of each colour of a combination, in order; colour indices
    // outside the colour list give none, and an unknown combination none at all.
    std::vector<ColorShades> shades(int combination) const;

private:
    std::vector<QColor> colors_;
    Combinations combinations_;
};
