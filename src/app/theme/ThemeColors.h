#pragma once

#include "app/creatures/SeaBackground.h"
#include "app/theme/ChosenColor.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class PreferenceStore;

// The three interchangeable GUI colours (accent: knob rings; modulation: LFO
// rings and curves; evolve: the Evolve button and the Deviation), the sea
// background behind the creatures, the switch that keeps the sample and the
// effect slots' check boxes in the default blue, and the colour of chosen
// renders. The colours come from a named palette (GUIColorPreset) or from a
// random combination of the palette file.
//
// Kept in the preferences under "guiColorPreset", "guiColors",
// "usesDefaultBlue" and "seaBackground"; read once when made. A value of the
// wrong shape reads as its default and is left in the store as it is.
//
// Published: accent, modulation, evolve, usesDefaultBlue, seaBackground and
// presetID, each signal emitted only on a real change. Main thread only.
class ThemeColors : public QObject {
    Q_OBJECT
public:
    // One colour of the palette file.
    struct Entry {
        QString name;
        QString hex;
        std::array<int, 3> rgb; // each 0…255
        bool operator==(const Entry&) const = default;
        uint32_t word() const; // 0xRRGGBB
    };
    using Combination = std::vector<Entry>;

    // The colour of 0x3D8CF2.
    static constexpr uint32_t defaultBlue = 0x3D8CF2;
    // The green of a chosen render in the "green" setting.
    static constexpr uint32_t standardGreen = 0x30D158;

    // The palette file compiled into the application.
    static QString defaultPaletteFile();

    // Reads the theme from `store`, which must outlive it, and installs its
    // reset as the one the Settings window's Defaults action runs.
    // `paletteFile` is read at the first random palette.
    explicit ThemeColors(PreferenceStore& store, QString paletteFile = defaultPaletteFile(), QObject* parent = nullptr);

    QColor accent() const { return accent_; }
    QColor modulation() const { return modulation_; }
    QColor evolve() const { return evolve_; }
    bool usesDefaultBlue() const { return usesDefaultBlue_; }
    const SeaBackground& seaBackground() const { return seaBackground_; }
    // The applied palette's id, or "custom" for a random palette.
    const QString& presetID() const { return presetID_; }
    // accent, modulation, evolve as 0xRRGGBB.
    const std::array<uint32_t, 3>& currentHexes() const { return currentHexes_; }
    // The palette file's names of the last random palette's colours; nothing
    // after a named palette or a restart.
    const std::optional<std::array<QString, 3>>& randomNames() const { return randomNames_; }

    // The Settings window changes these and stores them itself.
    void setUsesDefaultBlue(bool uses);
    void setSeaBackground(const SeaBackground& background);

    // Applies three 0xRRGGBB colours under an id; with `store`, writes the id
    // and the colours to the preferences.
    void applyHexes(const std::array<uint32_t, 3>& hexes, const QString& id, bool store);
    // Applies and stores a named palette; an unknown id changes nothing.
    void selectPreset(const QString& id);
    // The first palette, the default blue and the default sea background, with
    // their four preferences removed.
    void resetToDefaults();
    // Draws a palette from a combination of `count` colours: 2, or 3 and more
    // for any other count. Random draws, from systemRandom(): first the index
    // of the combination, then a shuffle of its colours from the last position
    // down, each swapping with a position drawn from those up to it. Reports
    // on standard output.
    void randomize(int count);

    // The colour report of the Settings window's "To Clipboard".
    QString printColors() const;

    // The default blue while usesDefaultBlue is on, else the modulation colour.
    QColor displayedModulation() const;
    QColor color(ChosenColor chosen) const;

    // The palette file's combinations of two or more colours, by combination
    // number; read at first use and kept, also when the file could not be read.
    const std::vector<Combination>& combinations();
    const std::vector<Combination>& twoColorCombinations();
    const std::vector<Combination>& threeColorCombinations();

signals:
    void accentChanged(const QColor& accent);
    void modulationChanged(const QColor& modulation);
    void evolveChanged(const QColor& evolve);
    void usesDefaultBlueChanged(bool usesDefaultBlue);
    void seaBackgroundChanged(const SeaBackground& seaBackground);
    void presetIDChanged(const QString& presetID);

private:
    void load();

    PreferenceStore& store_;
    QString paletteFile_;
    QColor accent_;
    QColor modulation_;
    QColor evolve_;
    bool usesDefaultBlue_ = true;
    SeaBackground seaBackground_;
    QString presetID_;
    std::array<uint32_t, 3> currentHexes_ {};
    std::optional<std::array<QString, 3>> randomNames_;
    std::optional<std::vector<Combination>> combinations_;
    std::optional<std::vector<Combination>> twoColorCombinations_;
    std::optional<std::vector<Combination>> threeColorCombinations_;
};
