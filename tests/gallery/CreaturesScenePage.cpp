// Gallery page of the creatures scene: three columns of 32 renders over the
// sea at a wide window's size, one render highlighted, with their marine snow
// and the god rays, after twenty seconds of swimming.

#include "core/RandomSource.h"
#include "core/SplitMix64Generator.h"
#include "creatures/ColorPalette.h"
#include "creatures/CreaturesScene.h"
#include "creatures/SceneRandom.h"
#include "creatures/SceneView.h"
#include "gallery/GalleryPage.h"

#include <QPalette>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

namespace CreaturesScenePage {

constexpr QSize pageSize(1920, 800);
constexpr int columnCount = 3;
constexpr int rendersPerColumn = 32;

// The same page every run.
class PageRandom final : public RandomSource {
public:
    uint64_t next64() override { return generator_.next(); }

private:
    SplitMix64Generator generator_ { 56 };
};

std::unique_ptr<QWidget> makeCreaturesScenePage(GalleryContext&)
{
    PageRandom random;
    const ScopedRandomSource installed(random);

    auto page = std::make_unique<QWidget>();
    page->setFixedSize(pageSize);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(8, 34, 56));
    page->setPalette(palette);
    page->setAutoFillBackground(true);

    const auto scene = std::make_shared<CreaturesScene>();
    std::map<int, CreaturesScene::ColumnSpan> spans;
    for (int column = 0; column < columnCount; ++column)
        spans[column] = { 180.0 + 600 * column, 180.0 + 600 * column + 360 };
    scene->setColumnSpans(spans);

    // The clock stands still: the page shows the scene as it is after the steps below.
    auto* view = new SceneView(page.get(), [] { return 0.0; });
    view->setAnimating(false);
    view->setGeometry(QRect(QPoint(0, 0), pageSize));
    {
        // A view of its own makes the scene ready before the page is shown.
        SceneView warmUp(nullptr, [] { return 0.0; });
        warmUp.setAnimating(false);
        warmUp.resize(pageSize);
        warmUp.setScene(scene);
        warmUp.show();

        const ColorPalette& colors = ColorPalette::shared();
        std::vector<int> combinations;
        for (const auto& [number, members] : colors.combinations())
            combinations.push_back(number);
        QUuid highlighted;
        for (int column = 0; column < columnCount; ++column) {
            const int combination = combinations.empty() ? 0 : combinations[static_cast<size_t>(column * 7) % combinations.size()];
            std::vector<std::pair<CreatureDNA, QUuid>> renders;
            for (int i = 0; i < rendersPerColumn; ++i) {
                std::vector<double> genes;
                for (int g = 0; g < 16; ++g)
                    genes.push_back(uniformClosed(0, 1));
                renders.emplace_back(CreatureDNA(genes, colors.shades(combination)), QUuid::createUuid());
            }
            if (column == 1)
                highlighted = renders[3].second;
            scene->setCreatures(renders, column);
        }
        for (int i = 0; i < 20 * 60; ++i) {
            if (i == 19 * 60)
                scene->setHighlightedSoundIDs({ highlighted }); // its burst still rising
            scene->step();
        }
        warmUp.setScene(nullptr);
    }
    view->setScene(scene);
    return page;
}

const bool registered = registerGalleryPage(QStringLiteral("creatures-scene"), &makeCreaturesScenePage);

} // namespace CreaturesScenePage
