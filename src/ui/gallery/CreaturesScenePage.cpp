// Gallery page of the creatures scene runtime: the god rays at full strength
// and forty flakes of marine snow over the sea, at a wide window's size.

#include "creatures/GodRaysNode.h"
#include "creatures/MarineSnowTextures.h"
#include "creatures/Scene.h"
#include "creatures/SceneRandom.h"
#include "creatures/SceneView.h"
#include "creatures/SnowFlake.h"
#include "ui/gallery/GalleryPage.h"

#include <QPalette>
#include <QUuid>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr QSize pageSize(1920, 800);

class RaysAndSnowScene : public Scene {
public:
    RaysAndSnowScene()
    {
        rays_->setTargetBase(0.04);
        addChild(rays_);
        const std::vector<QImage>& textures = marineSnowTextures();
        for (int i = 0; i < 40 && !textures.empty(); ++i) {
            const QImage& texture = textures[static_cast<size_t>(i) % textures.size()];
            const double side = uniformClosed(24, 56);
            auto flake = std::make_shared<SnowFlake>(QUuid::createUuid(), 0, uniformClosed(0.35, 0.8),
                uniformClosed(0, 2 * std::numbers::pi), uniformClosed(0.1, 0.3), texture, Qt::white,
                QSizeF(side, side));
            flake->isEntering = false;
            flake->setAlpha(flake->baseOpacity);
            flake->setPosition(QPointF(uniformClosed(0, pageSize.width()), uniformClosed(0, pageSize.height())));
            addChild(flake);
            flakes_.push_back(std::move(flake));
        }
    }

protected:
    void update(double t) override
    {
        rays_->update(t);
        const QRectF roam(QPointF(0, 0), size());
        for (const std::shared_ptr<SnowFlake>& flake : flakes_)
            flake->step(roam, size().height(), t);
    }

    void didChangeSize(QSizeF) override
    {
        rays_->setSize(size());
        rays_->setPosition(QPointF(size().width() / 2, size().height() / 2));
        rays_->setAspect(size().height() > 0 ? static_cast<float>(size().width() / size().height()) : 1.0f);
    }

private:
    std::shared_ptr<GodRaysNode> rays_ = std::make_shared<GodRaysNode>();
    std::vector<std::shared_ptr<SnowFlake>> flakes_;
};

std::unique_ptr<QWidget> makeCreaturesScenePage(GalleryContext&)
{
    auto page = std::make_unique<QWidget>();
    page->setFixedSize(pageSize);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(8, 34, 56));
    page->setPalette(palette);
    page->setAutoFillBackground(true);

    const auto scene = std::make_shared<RaysAndSnowScene>();
    scene->setSize(QSizeF(pageSize));
    // Twenty seconds: the light has eased to its target and is at the top of its breath.
    for (int i = 0; i <= 20 * 60; ++i)
        scene->step();

    // The clock stands still: the page shows the scene as it is now.
    auto* view = new SceneView(page.get(), [] { return 0.0; });
    view->setAnimating(false);
    view->setGeometry(QRect(QPoint(0, 0), pageSize));
    view->setScene(scene);
    return page;
}

const bool registered = registerGalleryPage(QStringLiteral("creatures-scene"), &makeCreaturesScenePage);

} // namespace
