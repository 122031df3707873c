/*
 * Keeps the table of named palettes and finds one by its id. The table is built at the first call
 * of all() and not changed afterwards, so the references and pointers handed out stay valid while
 * the program runs. ThemeColors takes the front entry as its default, so the order matters beyond
 * display.
 */
#include "app/theme/GUIColorPreset.h"

const std::vector<GUIColorPreset>& GUIColorPreset::all()
{
    // The id is what the preferences store: once one is renamed, the old stored id finds nothing
    // and ThemeColors falls back to the first palette.
    static const std::vector<GUIColorPreset> presets {
        { QStringLiteral("cherry"), QStringLiteral("Cherry"), { 0xE5446D, 0xFF9F68, 0x4ECDC4 } },
        { QStringLiteral("ocean"), QStringLiteral("Ocean"), { 0x2EC4B6, 0xF4A261, 0x5AA9E6 } },
        { QStringLiteral("forest"), QStringLiteral("Forest"), { 0x6BBF59, 0xE9C46A, 0x2A9D8F } },
        { QStringLiteral("lavender"), QStringLiteral("Lavender"), { 0xA78BFA, 0xF9A8D4, 0x67E8F9 } },
        { QStringLiteral("neon"), QStringLiteral("Neon"), { 0x00F5D4, 0xFEE440, 0xF15BB5 } },
        { QStringLiteral("candy"), QStringLiteral("Candy"), { 0xF15BB5, 0x9B5DE5, 0x00BBF9 } },
        { QStringLiteral("arctic"), QStringLiteral("Arctic"), { 0x7DD3FC, 0xFDE68A, 0xA7F3D0 } },
        { QStringLiteral("softPink"), QStringLiteral("Soft Pink"), { 0xD99E73, 0xB5FFC2, 0xB08699 } },
        { QStringLiteral("citrine"), QStringLiteral("Citrine"), { 0x7E8743, 0x4F8FE6, 0xFF3319 } },
        // Accent and evolve share one colour here.
        { QStringLiteral("pinkGreen"), QStringLiteral("Pink & Green"), { 0xFF7399, 0x00D973, 0xFF7399 } },
        { QStringLiteral("glaucous"), QStringLiteral("Glaucous"), { 0xA6E6DB, 0x681916, 0xC9303E } },
        { QStringLiteral("dusky"), QStringLiteral("Dusky"), { 0xBFABCC, 0x00592E, 0xFFAB00 } },
        { QStringLiteral("classic"), QStringLiteral("Classic"), { 0x3D8CF2, 0xFF9500, 0x30D158 } },
    };
    return presets;
}

const GUIColorPreset* GUIColorPreset::find(const QString& id)
{
    // Case counts: "ocean" finds a palette, "Ocean" doesn't.
    for (const GUIColorPreset& preset : all()) {
        if (preset.id == id)
            return &preset;
    }
    return nullptr;
}
