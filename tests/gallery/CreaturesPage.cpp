// Gallery page of the creatures: the same genes drawn in each of the four
// line modes (all genes 0, 0.5, 1, then five seeded gene vectors), and a row
// of special cases: glowing, darkened to 0.45, with branches, and turned
// (the body's light stays at the upper right). Real size, over the sea.

#include "core/RandomSource.h"
#include "core/SplitMix64Generator.h"
#include "creatures/ColorPalette.h"
#include "creatures/Creature.h"
#include "creatures/Scene.h"
#include "creatures/SceneRandom.h"
#include "creatures/SceneView.h"
#include "gallery/GalleryPage.h"

#include <QLabel>
#include <QPalette>
#include <QUuid>

#include <memory>
#include <vector>

namespace CreaturesPage {

constexpr int labelWidth = 120;
constexpr int headerHeight = 28;
constexpr int cellWidth = 150;
constexpr int cellHeight = 120;
constexpr int columns = 4;

// A fixed source, so that the seeded rows look the same on every run.
class PageRandom final : public RandomSource {
public:
    uint64_t next64() override { return generator_.next(); }

private:
    SplitMix64Generator generator_ { 55 };
};

std::vector<ColorShades> paletteFor(int row)
{
    const ColorPalette& palette = ColorPalette::shared();
    std::vector<int> numbers;
    for (const auto& [number, colours] : palette.combinations())
        numbers.push_back(number);
    if (numbers.empty())
        return {};
    return palette.shades(numbers[static_cast<size_t>(row * 7) % numbers.size()]);
}

std::unique_ptr<QWidget> makeCreaturesPage(GalleryContext&)
{
    PageRandom random;
    const ScopedRandomSource installed(random);

    struct Row {
        QString name;
        std::vector<double> genes;
    };
    std::vector<Row> rows {
        { QStringLiteral("genes 0"), std::vector<double>(16, 0.0) },
        { QStringLiteral("genes 0.5"), std::vector<double>(16, 0.5) },
        { QStringLiteral("genes 1"), std::vector<double>(16, 1.0) },
    };
    for (int seed = 1; seed <= 5; ++seed) {
        std::vector<double> genes;
        for (int i = 0; i < 16; ++i)
            genes.push_back(uniformClosed(0, 1));
        rows.push_back({ QStringLiteral("seeded %1").arg(seed), genes });
    }
    const QString modeNames[columns]
        = { QStringLiteral("branch"), QStringLiteral("zigzag"), QStringLiteral("fan"), QStringLiteral("web") };

    const int rowCount = static_cast<int>(rows.size()) + 1;
    const QSize pageSize(labelWidth + columns * cellWidth, headerHeight + rowCount * cellHeight);
    auto page = std::make_unique<QWidget>();
    page->setFixedSize(pageSize);
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, QColor(8, 34, 56));
    page->setPalette(colours);
    page->setAutoFillBackground(true);

    const auto scene = std::make_shared<Scene>();
    scene->setSize(QSizeF(pageSize));
    // Scene y is up: the centre of a cell counted from the page's top left.
    const auto cellCentre = [&pageSize](int row, int column) {
        return QPointF(labelWidth + (column + 0.5) * cellWidth,
            pageSize.height() - (headerHeight + (row + 0.5) * cellHeight));
    };
    const auto place = [&scene](CreatureDNA dna, QPointF at, double heading) {
        auto creature = std::make_shared<Creature>(std::move(dna), 0, QUuid::createUuid(), heading);
        creature->setPosition(at);
        creature->setZRotation(heading);
        creature->rebuildVisual();
        scene->addChild(creature);
        return creature;
    };

    const auto caption = [&page](const QString& text, QRect where) {
        QLabel* label = galleryCaption(text);
        label->setParent(page.get());
        label->setGeometry(where);
        label->setAlignment(Qt::AlignCenter);
    };
    for (int column = 0; column < columns; ++column)
        caption(modeNames[column], QRect(labelWidth + column * cellWidth, 4, cellWidth, headerHeight - 4));
    for (size_t row = 0; row < rows.size(); ++row) {
        const int r = static_cast<int>(row);
        caption(rows[row].name, QRect(0, headerHeight + r * cellHeight, labelWidth, cellHeight));
        for (int column = 0; column < columns; ++column) {
            CreatureDNA dna(rows[row].genes, paletteFor(r));
            dna.lineMode = allLineModes[static_cast<size_t>(column)];
            place(std::move(dna), cellCentre(r, column), 0);
        }
    }

    // The special cases, from the first seeded genes.
    const int last = rowCount - 1;
    const std::vector<double>& genes = rows[3].genes;
    caption(QStringLiteral("glowing, darkened 0.45,\nbranches, turned 2 rad"),
        QRect(0, headerHeight + last * cellHeight, labelWidth, cellHeight));
    CreatureDNA glowing(genes, paletteFor(5));
    glowing.isDeepSea = true;
    glowing.isBioluminescent = true;
    place(glowing, cellCentre(last, 0), 0);

    const auto darkened = place(CreatureDNA(genes, paletteFor(3)), cellCentre(last, 1), 0);
    darkened->shownLook = { 1, 0.45 };
    darkened->applyDarkening();

    CreatureDNA branched(genes, paletteFor(4));
    branched.branchCount = 3;
    branched.branchDepth = 2;
    branched.branchWidth = 0.35;
    branched.branchLength = 1.0;
    place(branched, cellCentre(last, 2), 0);

    place(CreatureDNA(genes, paletteFor(3)), cellCentre(last, 3), 2.0);

    // The clock stands still: the page shows the creatures as built.
    auto* view = new SceneView(page.get(), [] { return 0.0; });
    view->setAnimating(false);
    view->setGeometry(QRect(QPoint(0, 0), pageSize));
    view->setScene(scene);
    view->lower();
    return page;
}

const bool registered = registerGalleryPage(QStringLiteral("creatures"), &makeCreaturesPage);

} // namespace CreaturesPage
