#pragma once

#include <QLineF>
#include <QRectF>

#include <optional>
#include <vector>

// Where the waveform, the shading of the unused parts and the playback line
// go in a canvas of width × height points. Pure geometry; any thread.
struct WaveformGeometry {
    struct Strokes {
        std::vector<QLineF> lines; // one vertical segment per peak
        double width = 0; // the pen width of every segment
    };

    // One segment per peak (0…1), centred in its equal slice, at least 2 pt
    // high; the pen 0.8 of a slice wide, never under 1 pt. Nothing for no peaks.
    static Strokes strokes(const std::vector<float>& peaks, double width, double height);

    // The shaded unused parts: left of the used part's start and right of its
    // end; none for a part that is not cut. `start` ≤ `end` is enforced (a
    // reversed range shades as if empty at its start).
    static std::vector<QRectF> shading(double start, double end, double width, double height);

    // The x of the playback line at `fraction` of the used part.
    static double playbackX(double start, double end, double fraction, double width);

    // The strip a line at `x` repaints: 1 pt line plus antialiasing on each side.
    static QRectF lineStrip(double x, double height);
};
