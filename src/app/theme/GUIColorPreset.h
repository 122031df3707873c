#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// One named palette of the three GUI colours, as 0xRRGGBB in the order
// accent, modulation, evolve.
struct GUIColorPreset {
    QString id; // the stored key
    QString name; // shown to the user
    std::array<uint32_t, 3> hexes;

    // The thirteen palettes in the order of the Settings window; the first is
    // the default.
    static const std::vector<GUIColorPreset>& all();
    // The first palette with that id, or nullptr.
    static const GUIColorPreset* find(const QString& id);
};
