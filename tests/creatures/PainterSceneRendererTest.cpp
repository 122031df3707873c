#include "creatures/GodRaysNode.h"
#include "creatures/PainterSceneRenderer.h"
#include "creatures/Scene.h"
#include "creatures/SceneView.h"
#include "creatures/ShapeNode.h"
#include "creatures/SpriteNode.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// The scene drawn on a transparent (or `background`) picture of its size.
QImage render(const Scene& scene, QColor background = Qt::transparent,
    PainterSceneRenderer::Drawing drawing = PainterSceneRenderer::Drawing::direct,
    QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(scene.size().toSize(), format);
    image.fill(background);
    QPainter painter(&image);
    PainterSceneRenderer renderer(drawing);
    renderer.render(scene, painter);
    return image;
}

// How far two pictures of one size are apart: the largest difference of
// any channel, and the mean over every channel of every pixel.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference differenceOf(const QImage& a, const QImage& b)
{
    Difference difference;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int channel : { qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q) }) {
                difference.largest = std::max(difference.largest, std::abs(channel));
                sum += std::abs(channel);
            }
        }
    }
    difference.mean = sum / (4.0 * a.width() * a.height());
    return difference;
}

// A round picture with a light rim, soft edges and a transparent margin, at
// twice the point resolution, as creature pictures are.
QImage roundPicture(int side)
{
    QImage texture(side, side, QImage::Format_ARGB32_Premultiplied);
    texture.fill(Qt::transparent);
    QPainter painter(&texture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(120, 200, 255, 220));
    painter.setPen(QPen(QColor(255, 230, 160), side / 40.0));
    painter.drawEllipse(QRectF(side * 0.06, side * 0.17, side * 0.88, side * 0.66));
    painter.setBrush(QColor(200, 40, 90));
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(side * 0.4, side * 0.1, side * 0.2, side * 0.8));
    painter.end();
    texture.setDevicePixelRatio(2);
    return texture;
}

std::shared_ptr<ShapeNode> square(QPointF centre, double side, QColor fill)
{
    QPainterPath path;
    path.addRect(-side / 2, -side / 2, side, side);
    auto shape = std::make_shared<ShapeNode>(path);
    shape->setFillColor(fill);
    shape->setStrokeColor(Qt::transparent);
    shape->setPosition(centre);
    return shape;
}

// Bounding box of the pixels with some alpha, in picture coordinates (y down).
QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 127)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

class PainterSceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override { scene->setSize(QSizeF(100, 80)); }
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
};

// Scene y is up: a node near the bottom left is drawn near the picture's
// bottom left; rotation is counter-clockwise, and scale applies along the
// node's own axes before it turns.
TEST_F(PainterSceneRendererTest, PlacesNodesWithYUpRotationAndScalePerAxis)
{
    struct Case {
        const char* name;
        QPointF at;
        double rotation;
        double xScale;
        double yScale;
        QRect box; // in the picture, y down
    };
    const Case cases[] = {
        { "placed", { 20, 10 }, 0, 1, 1, QRect(15, 65, 10, 10) },
        { "wide", { 50, 40 }, 0, 3, 1, QRect(35, 35, 30, 10) },
        { "wide, turned a quarter", { 50, 40 }, std::numbers::pi / 2, 3, 1, QRect(45, 25, 10, 30) },
        { "tall, turned half", { 80, 60 }, std::numbers::pi, 1, 2, QRect(75, 10, 10, 20) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        const auto node = square(c.at, 10, Qt::red);
        node->setZRotation(c.rotation);
        node->setXScale(c.xScale);
        node->setYScale(c.yScale);
        scene->addChild(node);
        const QRect box = inkBox(render(*scene));
        EXPECT_LE((box.topLeft() - c.box.topLeft()).manhattanLength(), 1) << box.x() << ", " << box.y();
        EXPECT_LE((box.bottomRight() - c.box.bottomRight()).manhattanLength(), 1)
            << box.right() << ", " << box.bottom();
    }

    // A child turns and stretches with its parent: a square stretched along
    // a turned parent's x axis lies along the turned direction.
    scene->removeAllChildren();
    const auto parent = std::make_shared<SceneNode>();
    parent->setPosition(QPointF(50, 40));
    parent->setZRotation(std::numbers::pi / 2);
    parent->setXScale(2);
    parent->addChild(square(QPointF(5, 0), 10, Qt::red));
    scene->addChild(parent);
    const QRect box = inkBox(render(*scene));
    EXPECT_NEAR(box.center().x(), 50, 1);
    EXPECT_NEAR(box.center().y(), 80 - 40 - 10, 1) << "moved up by 5 × 2";
    EXPECT_NEAR(box.height(), 20, 1);
    EXPECT_NEAR(box.width(), 10, 1);
}

// Depth adds down the tree and decides what is in front; equal depths keep
// tree order (parent, then children, then later siblings).
TEST_F(PainterSceneRendererTest, DrawsByTotalDepthTiesInTreeOrder)
{
    struct Case {
        const char* name;
        double redZ;
        double parentZ;
        double blueZ; // blue is the parent's child, added after red
        QRgb front;
    };
    const Case cases[] = {
        { "ties: later in the tree in front", 0, 0, 0, qRgb(0, 0, 255) },
        { "red higher in front", 1, 0, 0, qRgb(255, 0, 0) },
        { "parent's depth lifts its child", 1, 2, 0, qRgb(0, 0, 255) },
        { "child's depth adds to its parent's", 1, 2, -1.5, qRgb(255, 0, 0) },
        { "child equal to red after adding: tree order", 1, 2, -1, qRgb(0, 0, 255) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        const auto red = square(QPointF(50, 40), 20, Qt::red);
        red->setZPosition(c.redZ);
        const auto parent = std::make_shared<SceneNode>();
        parent->setZPosition(c.parentZ);
        const auto blue = square(QPointF(50, 40), 20, Qt::blue);
        blue->setZPosition(c.blueZ);
        parent->addChild(blue);
        scene->addChild(red);
        scene->addChild(parent);
        EXPECT_EQ(render(*scene).pixel(50, 40), c.front);
    }
}

TEST_F(PainterSceneRendererTest, AlphaMultipliesDownTheTreeAndHiddenHidesTheSubtree)
{
    const auto parent = std::make_shared<SceneNode>();
    parent->setAlpha(0.5);
    const auto child = square(QPointF(30, 40), 20, Qt::white);
    child->setAlpha(0.5);
    parent->addChild(child);
    const auto grandchild = square(QPointF(40, 0), 20, Qt::white);
    child->addChild(grandchild);
    scene->addChild(parent);

    QImage image = render(*scene);
    EXPECT_NEAR(qAlpha(image.pixel(30, 40)), 64, 1);
    EXPECT_NEAR(qAlpha(image.pixel(70, 40)), 64, 1) << "a child shares its parent's alpha";

    child->setHidden(true);
    image = render(*scene);
    EXPECT_EQ(qAlpha(image.pixel(30, 40)), 0);
    EXPECT_EQ(qAlpha(image.pixel(70, 40)), 0);
}

TEST_F(PainterSceneRendererTest, AdditiveNodesAddToWhatLiesBelow)
{
    const auto first = square(QPointF(40, 40), 30, QColor(100, 40, 0));
    const auto second = square(QPointF(60, 40), 30, QColor(100, 40, 0));
    second->setBlendMode(BlendMode::additive);
    scene->addChild(first);
    scene->addChild(second);
    const QImage image = render(*scene, QColor(10, 10, 10));
    EXPECT_EQ(image.pixel(50, 40), qRgb(200, 80, 0)) << "overlap";
    EXPECT_EQ(image.pixel(70, 40), qRgb(110, 50, 10)) << "over the background";
    EXPECT_EQ(image.pixel(30, 40), qRgb(100, 40, 0)) << "normal blending covers";
}

// Sprites stand upright (the texture's first row on top) and blend towards
// their colour by the blend factor; the blended copy follows every change.
TEST_F(PainterSceneRendererTest, SpritesStandUprightAndBlendTowardsTheirColour)
{
    QImage texture(40, 40, QImage::Format_ARGB32_Premultiplied);
    texture.fill(Qt::white);
    QPainter(&texture).fillRect(0, 0, 40, 20, QColor(200, 100, 0));
    texture.setDevicePixelRatio(2);
    const auto sprite = std::make_shared<SpriteNode>(texture);
    EXPECT_EQ(sprite->size(), QSizeF(20, 20)) << "points, at twice the resolution";
    sprite->setPosition(QPointF(50, 40));
    scene->addChild(sprite);

    QImage image = render(*scene);
    EXPECT_EQ(image.pixel(50, 34), qRgb(200, 100, 0)) << "top half on top";
    EXPECT_EQ(image.pixel(50, 46), qRgb(255, 255, 255));

    struct Case {
        QColor color;
        double factor;
        QRgb top;
        QRgb bottom;
    };
    const Case cases[] = {
        { Qt::black, 0.5, qRgb(100, 50, 0), qRgb(128, 128, 128) },
        { Qt::black, 1, qRgb(0, 0, 0), qRgb(0, 0, 0) },
        { QColor(0, 0, 255), 0.25, qRgb(150, 75, 64), qRgb(191, 191, 255) },
        { Qt::black, 0, qRgb(200, 100, 0), qRgb(255, 255, 255) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color.name().toStdString() << " × " << c.factor);
        sprite->setColor(c.color);
        sprite->setColorBlendFactor(c.factor);
        image = render(*scene);
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
                && std::abs(qBlue(a) - qBlue(b)) <= 1 && qAlpha(a) == qAlpha(b);
        };
        EXPECT_PRED2(near, image.pixel(50, 34), c.top);
        EXPECT_PRED2(near, image.pixel(50, 46), c.bottom);
    }
    const qint64 kept = sprite->blendedTexture().cacheKey();
    sprite->setColorBlendFactor(0.3);
    const qint64 remade = sprite->blendedTexture().cacheKey();
    EXPECT_NE(remade, kept);
    EXPECT_EQ(sprite->blendedTexture().cacheKey(), remade) << "kept until the factor changes";
}

// Turned sprites taller than a band are drawn band by band, and an upright
// one at its own size is copied from its reduced picture: neither may show
// in the picture. A caller's clip turns banding off, so it is the reference.
TEST_F(PainterSceneRendererTest, BandsAndReducedCopiesDrawTheSamePicture)
{
    scene->setSize(QSizeF(300, 260));
    QImage texture(360, 360, QImage::Format_ARGB32_Premultiplied);
    texture.fill(Qt::transparent);
    {
        QPainter painter(&texture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(120, 200, 255, 220));
        painter.setPen(QPen(Qt::white, 8));
        painter.drawEllipse(QRectF(20, 60, 320, 240));
    }
    texture.setDevicePixelRatio(2);
    for (const double turn : { 0.0, 0.4, 2.0 }) {
        SCOPED_TRACE(turn);
        scene->removeAllChildren();
        const auto sprite = std::make_shared<SpriteNode>(texture);
        sprite->setPosition(QPointF(150, 130));
        sprite->setZRotation(turn);
        sprite->setColorBlendFactor(0.3);
        sprite->setColor(Qt::black);
        scene->addChild(sprite);

        const QImage banded = render(*scene, Qt::transparent, PainterSceneRenderer::Drawing::painter);
        QImage clipped(banded.size(), QImage::Format_ARGB32_Premultiplied);
        clipped.fill(Qt::transparent);
        {
            QPainter painter(&clipped);
            painter.setClipRect(clipped.rect());
            PainterSceneRenderer(PainterSceneRenderer::Drawing::painter).render(*scene, painter);
        }
        EXPECT_EQ(banded, clipped);
        if (turn == 0) {
            EXPECT_EQ(inkBox(banded), QRect(68, 68, 164, 124)) << "the ellipse and its pen at half the pixels";
        }
    }
}

// Sprites of one texture share its reductions (a bubble or a glow reduces
// nothing that another one made already), yet each draws exactly as a sprite
// with a copy of the texture of its own: tinted, darkened, turned, reduced or
// at its own size, whichever sprite reduced first and in a later frame too.
TEST_F(PainterSceneRendererTest, SpritesSharingATextureDrawAsIfEachHadItsOwn)
{
    scene->setSize(QSizeF(240, 120));
    struct Case {
        const char* name;
        double turn;
        double scale;
        QColor color;
        double factor;
        BlendMode blend;
    };
    const Case cases[] = {
        { "reduced", 0, 0.5, Qt::black, 0, BlendMode::normal },
        { "darkened, turned", 0.7, 0.45, Qt::black, 0.45, BlendMode::normal },
        { "tinted, added, as a glow", 2.4, 0.3, QColor(60, 255, 180), 1, BlendMode::additive },
        { "at its own size, darkened", 0, 1, Qt::black, 0.2, BlendMode::normal },
        { "enlarged, turned", 4.0, 1.4, Qt::black, 0, BlendMode::normal },
    };
    const QImage texture = roundPicture(120);
    const QColor sea(8, 34, 56);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sprite = [&c](const QImage& picture, QPointF at) {
            auto node = std::make_shared<SpriteNode>(picture);
            node->setPosition(at);
            node->setZRotation(c.turn);
            node->setScale(c.scale);
            node->setColor(c.color);
            node->setColorBlendFactor(c.factor);
            node->setBlendMode(c.blend);
            return node;
        };
        // On the left a sprite of the shared texture, darkened otherwise, that
        // reduces first; on the right the sprite under test.
        const auto drawn = [&](const QImage& right) {
            scene->removeAllChildren();
            const auto left = sprite(texture, QPointF(60, 60));
            left->setColorBlendFactor(0.7);
            scene->addChild(left);
            scene->addChild(sprite(right, QPointF(180, 60)));
            QImage image(scene->size().toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(sea);
            QPainter painter(&image);
            PainterSceneRenderer renderer;
            renderer.render(*scene, painter);
            const QImage first = image.copy();
            image.fill(sea);
            renderer.render(*scene, painter);
            EXPECT_EQ(image, first) << "a later frame draws from the kept copies";
            return image;
        };
        const QImage shared = drawn(texture);
        const QImage own = drawn(texture.copy());
        EXPECT_EQ(shared, own);
        QImage plain(shared.size(), shared.format());
        plain.fill(sea);
        EXPECT_NE(shared, plain);
    }

    // Two sprites drawing the same reduction undarkened draw the very same copy.
    const auto first = std::make_shared<SpriteNode>(texture);
    const auto second = std::make_shared<SpriteNode>(texture);
    const QSizeF pixels(30, 30);
    EXPECT_EQ(first->drawnTexture(pixels).cacheKey(), second->drawnTexture(pixels).cacheKey());
    EXPECT_EQ(first->drawnTexture(pixels).size(), QSize(30, 30));
    second->setColorBlendFactor(0.5);
    EXPECT_NE(first->drawnTexture(pixels), second->drawnTexture(pixels)) << "a blend is the sprite's own";
    EXPECT_EQ(first->drawnTexture(pixels), std::make_shared<SpriteNode>(texture.copy())->drawnTexture(pixels));

    // A texture that is not premultiplied reaches the canvas premultiplied, the same colours.
    const QImage straight = texture.convertToFormat(QImage::Format_ARGB32);
    const auto node = std::make_shared<SpriteNode>(straight);
    const QSizeF own(straight.size());
    EXPECT_EQ(node->drawnTexture(own).format(), QImage::Format_ARGB32);
    EXPECT_EQ(node->canvasPicture(own).picture(), straight.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Sprites and rays drawn straight into the picture look as the painter draws
// them: turned, stretched, reduced, copied upright, faded, darkened, added,
// over a clear or an opaque picture, clipped; and so do the god rays.
TEST_F(PainterSceneRendererTest, DrawingStraightIntoThePictureLooksAsThePainterDraws)
{
    scene->setSize(QSizeF(260, 200));
    struct Case {
        const char* name;
        double turn;
        double xScale;
        double yScale;
        double alpha;
        double darkening;
        BlendMode blend;
    };
    const Case cases[] = {
        { "upright, at its own size (copied)", 0, 1, 1, 1, 0, BlendMode::normal },
        { "turned a little", 0.4, 1, 1, 1, 0, BlendMode::normal },
        { "turned past a half, stretched", 2.0, 1.3, 0.8, 1, 0, BlendMode::normal },
        { "turned, reduced, faded", 3.3, 0.45, 0.45, 0.6, 0, BlendMode::normal },
        { "darkened, enlarged", 5.1, 1.7, 1.7, 1, 0.4, BlendMode::normal },
        { "added", 1.2, 1, 1.1, 0.35, 0, BlendMode::additive },
    };
    const QImage texture = roundPicture(180);
    const QColor sea(8, 34, 56);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        // Two overlapping sprites, one of them crossing the picture's edge.
        for (const QPointF at : { QPointF(120, 100), QPointF(225, 60) }) {
            const auto sprite = std::make_shared<SpriteNode>(texture);
            sprite->setPosition(at);
            sprite->setZRotation(c.turn);
            sprite->setXScale(c.xScale);
            sprite->setYScale(c.yScale);
            sprite->setAlpha(c.alpha);
            sprite->setColor(Qt::black);
            sprite->setColorBlendFactor(c.darkening);
            sprite->setBlendMode(c.blend);
            scene->addChild(sprite);
        }
        for (const QColor background : { QColor(Qt::transparent), sea }) {
            for (const QImage::Format format : { QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32 }) {
                if (format == QImage::Format_RGB32 && background.alpha() < 255)
                    continue;
                const QImage painted = render(*scene, background, PainterSceneRenderer::Drawing::painter, format);
                const QImage direct = render(*scene, background, PainterSceneRenderer::Drawing::direct, format);
                QImage plain(painted.size(), format);
                plain.fill(background);
                ASSERT_NE(painted, plain);
                const Difference difference = differenceOf(painted, direct);
                EXPECT_LE(difference.largest, 12) << background.name().toStdString() << " " << format;
                EXPECT_LT(difference.mean, 0.1) << background.name().toStdString() << " " << format;
            }
        }

        // A clip set by the caller holds; outside it the picture stays as it was.
        const QRect clip(30, 20, 150, 120);
        QImage clipped[2];
        for (const auto drawing : { PainterSceneRenderer::Drawing::painter, PainterSceneRenderer::Drawing::direct }) {
            QImage& image = clipped[drawing == PainterSceneRenderer::Drawing::direct];
            image = QImage(scene->size().toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(sea);
            QPainter painter(&image);
            painter.setClipRect(clip);
            PainterSceneRenderer(drawing).render(*scene, painter);
        }
        EXPECT_LE(differenceOf(clipped[0], clipped[1]).largest, 12);
        QImage outside = clipped[1];
        QPainter(&outside).fillRect(clip, sea);
        QImage plain(outside.size(), outside.format());
        plain.fill(sea);
        EXPECT_EQ(outside, plain);
    }

    // The god rays, stretched over the whole scene and added.
    scene->removeAllChildren();
    const auto rays = std::make_shared<GodRaysNode>();
    rays->setSize(scene->size());
    rays->setPosition(QPointF(130, 100));
    rays->setAspect(1.3f);
    rays->setTargetBase(1);
    for (int i = 0; i <= 60 * 5; ++i)
        rays->update(i / 60.0);
    scene->addChild(rays);
    const Difference difference = differenceOf(
        render(*scene, sea, PainterSceneRenderer::Drawing::painter), render(*scene, sea, PainterSceneRenderer::Drawing::direct));
    EXPECT_LE(difference.largest, 3);
    EXPECT_LT(difference.mean, 0.5);
}

// A scene view placed inside a window draws at its place there, inside its
// own rectangle, when drawing straight into the window's picture.
TEST_F(PainterSceneRendererTest, AViewInsideAWindowDrawsStraightIntoItsPlace)
{
    scene->setSize(QSizeF(200, 150));
    const auto sprite = std::make_shared<SpriteNode>(roundPicture(240));
    sprite->setPosition(QPointF(170, 60)); // past the view's right edge
    sprite->setZRotation(0.7);
    scene->addChild(sprite);
    QImage grabbed[2];
    for (const auto drawing : { PainterSceneRenderer::Drawing::painter, PainterSceneRenderer::Drawing::direct }) {
        QWidget window;
        window.resize(260, 200);
        window.setAutoFillBackground(true);
        SceneView view(&window, [] { return 0.0; });
        view.setAnimating(false);
        view.setGeometry(17, 23, 200, 150);
        view.setRenderer(std::make_unique<PainterSceneRenderer>(drawing));
        view.setScene(scene);
        grabbed[drawing == PainterSceneRenderer::Drawing::direct] = window.grab().toImage();
    }
    ASSERT_EQ(grabbed[0].size(), grabbed[1].size());
    EXPECT_LE(differenceOf(grabbed[0], grabbed[1]).largest, 12);
    EXPECT_LT(differenceOf(grabbed[0], grabbed[1]).mean, 0.1);
    const QColor window = grabbed[1].pixelColor(240, 60);
    EXPECT_EQ(window, grabbed[1].pixelColor(250, 190)) << "nothing drawn right of the view";
}

// The rays add light, brighter at the top, and draw nothing at strength 0.
TEST_F(PainterSceneRendererTest, GodRaysAddLightFromAboveAndVanishAtZero)
{
    scene->setSize(QSizeF(480, 200));
    const auto rays = std::make_shared<GodRaysNode>();
    rays->setSize(scene->size());
    rays->setPosition(QPointF(240, 100));
    rays->setAspect(2.4f);
    scene->addChild(rays);
    const QColor sea(0, 20, 40);

    rays->update(0);
    EXPECT_EQ(rays->strength(), 0);
    QImage image = render(*scene, sea);
    QImage flat(image.size(), image.format());
    flat.fill(sea);
    EXPECT_EQ(image, flat) << "nothing drawn at strength 0";

    rays->setTargetBase(1);
    for (int i = 1; i <= 60 * 20; ++i)
        rays->update(i / 60.0);
    image = render(*scene, sea);
    const auto rowLight = [&image, &sea](int y) {
        double light = 0;
        for (int x = 0; x < image.width(); ++x)
            light += qBlue(image.pixel(x, y)) - sea.blue();
        return light / image.width();
    };
    double darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            ASSERT_GE(qBlue(pixel), sea.blue()) << "light only adds";
            ASSERT_GE(qGreen(pixel), sea.green());
            darkest = std::min(darkest, static_cast<double>(qBlue(pixel)));
        }
    }
    EXPECT_GT(rowLight(5), 2 * rowLight(195));
    EXPECT_GT(rowLight(5), 20);
    EXPECT_EQ(darkest, sea.blue()) << "between the rays the sea shows";
}

} // namespace
