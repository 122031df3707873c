#pragma once

// A ready creatures scene at a wide window's size, shared by the frame
// benchmarks of the raster and the OpenGL drawing.

#include "core/PreferenceStore.h"
#include "creatures/CreaturesScene.h"
#include "creatures/SceneRandom.h"
#include "creatures/SceneView.h"

#include <QUuid>

#include <map>
#include <memory>
#include <vector>

namespace CreaturesSceneFixture {

constexpr QSize frameSize(1920, 800);

inline std::vector<ColorShades> shades()
{
    return { ColorShades::of(QColor(230, 120, 80)), ColorShades::of(QColor(70, 170, 220)),
        ColorShades::of(QColor(240, 210, 90)) };
}

inline std::vector<std::pair<CreatureDNA, QUuid>> renders(int count)
{
    std::vector<std::pair<CreatureDNA, QUuid>> list;
    for (int i = 0; i < count; ++i) {
        std::vector<double> genes;
        for (int g = 0; g < 16; ++g)
            genes.push_back(uniformClosed(0, 1));
        list.emplace_back(CreatureDNA(genes, shades()), QUuid::createUuid());
    }
    return list;
}

// A ready scene at 1920 × 800 with `columns` columns of `perColumn` renders,
// the budget at `budget`, run for `seconds` so that everyone has swum in.
struct ReadyScene {
    ReadyScene(int budget, int columns, int perColumn, double seconds)
    {
        preferences.store().setValue("maxCreaturesOnScreen", budget);
        view.setAnimating(false);
        view.resize(frameSize);
        view.setScene(scene);
        view.show();
        std::map<int, CreaturesScene::ColumnSpan> spans;
        const double pitch = frameSize.width() / static_cast<double>(columns);
        for (int column = 0; column < columns; ++column)
            spans[column] = { pitch * column, pitch * column + pitch - 1 };
        scene->setColumnSpans(spans);
        for (int column = 0; column < columns; ++column) {
            auto list = renders(perColumn);
            ids.push_back(list.front().second);
            scene->setCreatures(list, column);
        }
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
            scene->step();
    }

    ScopedPreferenceStore preferences;
    std::shared_ptr<CreaturesScene> scene = std::make_shared<CreaturesScene>();
    SceneView view { nullptr, [] { return 0.0; } };
    std::vector<QUuid> ids; // the first render of each column
};

} // namespace CreaturesSceneFixture
