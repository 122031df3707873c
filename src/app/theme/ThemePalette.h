#pragma once

#include <QColor>
#include <QPalette>

// A grey of the given white level (0 black … 1 white), exact to Qt's 16 bits.
constexpr QColor themeGrey(double level)
{
    const auto channel = static_cast<ushort>(level * 65535.0 + 0.5);
    return QColor(QColor::Rgb, 0xFFFF, channel, channel, channel);
}

// `from` moved towards `to` by `amount` (0 … 1), every channel and alpha alike.
QColor mixColors(const QColor& from, const QColor& to, double amount);
// `color` at the opacity `alpha`, held to 0 … 1.
QColor withAlpha(QColor color, double alpha);

// The application's fixed interface colours, sRGB at full opacity. The colours
// the user may choose (accent, modulation, evolve) live in ThemeColors; every
// grey of every window comes from here, no widget spells its own.
struct ThemePalette {
    // The main window's background, between and behind the panels.
    static constexpr QColor window { 0x13, 0x14, 0x15 };
    // Every panel and secondary window.
    static constexpr QColor panel { 0x1B, 0x1B, 0x1C };
    // Idle controls: unselected tabs, cards, the progress overlay.
    static constexpr QColor control { 0x25, 0x25, 0x27 };
    // A normal button's face; a selected tab.
    static constexpr QColor controlRaised { 0x30, 0x30, 0x33 };
    // Lines, grids and borders; a normal button's face while pressed.
    static constexpr QColor line { 0x33, 0x33, 0x36 };
    // Sunken areas: the drop zone's box, curve editors, the piano roll; a
    // check box while off.
    static constexpr QColor well { 0x10, 0x10, 0x12 };
    // A check box's edge while off: light enough to read on every panel.
    static constexpr QColor checkBoxEdge { 0x4A, 0x4A, 0x4E };
    // Primary text; a normal button's label.
    static constexpr QColor text = themeGrey(0.85);
    // Secondary text and hints.
    static constexpr QColor secondaryText = themeGrey(0.55);
    // The default blue: the window tint, and the accent and displayed
    // modulation colour before a colour preset.
    static constexpr QColor blue { 0x3D, 0x8C, 0xF2 };
    // The modulation colour before a colour preset.
    static constexpr QColor orange { 0xFF, 0x95, 0x00 };
    // The evolve colour before a colour preset.
    static constexpr QColor green { 0x30, 0xD1, 0x58 };
    // Failures: a broken plug-in's status.
    static constexpr QColor red { 0xFF, 0x45, 0x3A };
    // Grouped control panels.
    static constexpr QColor group { 0x1F, 0x1F, 0x21 };
    // A highlighted knob card.
    static constexpr QColor white30 = themeGrey(0.30);
    // The file browser (drawn at low opacity).
    static constexpr QColor white62 = themeGrey(0.62);
    // Behind selected rows, at low opacity.
    static constexpr QColor white75 = themeGrey(0.75);
    // The Evolve controls.
    static constexpr QColor black { 0, 0, 0 };

    // The application's dark colour scheme: Qt's colour roles filled from the
    // greys above, for every window, alert and file dialog.
    static QPalette darkScheme();
    // Puts the dark scheme on the whole application, tooltips included, with
    // the theme's style (Qt's Fusion, which draws every standard control from
    // the palette, with dark scroll bars and alert symbols of our own). After
    // the QApplication exists, before the first window.
    static void applyDarkScheme();
};
