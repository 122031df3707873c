#pragma once

#include <QImage>
#include <QString>

#include <vector>

// The flake textures of the marine snow: "marine_snow_01.png" to
// "marine_snow_20.png", in number order, each taken from the top of `root` or
// else from its folder "Marine Snow"; a file missing or unreadable is skipped,
// so the list may be short or empty. The images are at twice the point
// resolution (device pixel ratio 2) and premultiplied.
std::vector<QImage> loadMarineSnowTextures(const QString& root);

// The textures compiled into the application (":/"), loaded at first use and
// kept. Main thread only.
const std::vector<QImage>& marineSnowTextures();
