/*
 * Checks when a SceneView presents its scene, how it steps it, and what happens to the link
 * between the two when the scene changes hands. A recording scene notes the calls it gets from the
 * view. Animation is off and the clock reads a variable, so a test moves time by changing now and
 * calling tick() itself.
 */
#include "creatures/SceneView.h"

#include "creatures/Scene.h"
#include "creatures/ShapeNode.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>

#include <memory>
#include <vector>

namespace {

// Notes size() rather than the argument it is handed, so the lists show what the scene itself
// reports at the moment of the call.
class RecordingScene : public Scene {
public:
    std::vector<QSizeF> presentedAt; // the size at each didMoveToView
    std::vector<QSizeF> sizes; // the size after each didChangeSize
    SceneView* presentedIn = nullptr;

protected:
    void didMoveToView(SceneView& view) override
    {
        presentedAt.push_back(size());
        presentedIn = &view;
    }
    void didChangeSize(QSizeF) override { sizes.push_back(size()); }
};

class SceneViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setAnimating(false);
        view.resize(200, 100);
    }

    // Declared before the view, whose clock reads it through this, so it has a value before the
    // clock can be called.
    double now = 10;
    SceneView view { nullptr, [this] { return now; } };
    std::shared_ptr<RecordingScene> scene = std::make_shared<RecordingScene>();
};

// The view presents its scene whenever it is shown with a size, steps it
// from its clock while shown, and starts afresh after being hidden.
TEST_F(SceneViewTest, PresentsWhileShownAndStepsFromItsClock)
{
    view.setScene(scene);
    EXPECT_FALSE(view.isPresenting()) << "not shown yet";
    EXPECT_TRUE(scene->presentedAt.empty());

    view.show();
    ASSERT_TRUE(view.isPresenting());
    EXPECT_EQ(scene->presentedAt, (std::vector<QSizeF> { QSizeF(200, 100) }));
    EXPECT_EQ(scene->presentedIn, &view);
    EXPECT_EQ(scene->view(), &view);
    EXPECT_EQ(scene->stepCount(), 1) << "a step at once";

    now += 0.05;
    // 0.05 s is three steps of 1/60 s, which added to the first one makes 4.
    view.tick();
    EXPECT_EQ(scene->stepCount(), 4);

    view.resize(300, 120);
    EXPECT_EQ(scene->size(), QSizeF(300, 120));
    EXPECT_EQ(scene->sizes.back(), QSizeF(300, 120));

    view.hide();
    EXPECT_FALSE(view.isPresenting());
    // Were this time made up for later, showing the view again would bring hundreds of steps
    // instead of the single one expected below.
    now += 5;
    view.tick();
    EXPECT_EQ(scene->stepCount(), 4) << "no steps while hidden";

    view.show();
    EXPECT_EQ(scene->presentedAt.size(), 2u) << "presented again";
    EXPECT_EQ(scene->stepCount(), 5) << "no catching up on the hidden time";
}

TEST_F(SceneViewTest, NoSizeNoPresentation)
{
    // One side of zero length is enough to hold the presentation back.
    view.resize(0, 100);
    view.setScene(scene);
    view.show();
    EXPECT_FALSE(view.isPresenting());
    EXPECT_EQ(scene->stepCount(), 0);
    // The view is already shown, so gaining a size starts the presentation without another show().
    view.resize(50, 40);
    EXPECT_TRUE(view.isPresenting());
    EXPECT_EQ(scene->presentedAt, (std::vector<QSizeF> { QSizeF(50, 40) }));
}

TEST_F(SceneViewTest, HandingOverTheSceneLeavesNoStaleView)
{
    view.setScene(scene);
    view.show();
    const auto other = std::make_shared<RecordingScene>();
    view.setScene(other);
    EXPECT_EQ(scene->view(), nullptr);
    EXPECT_EQ(other->view(), &view);
    {
        // Lives in a block of its own, so that it is destroyed while the scene lives on and the
        // scene's pointer to it must be cleared.
        SceneView second(nullptr, [this] { return now; });
        second.setAnimating(false);
        second.resize(80, 60);
        second.setScene(scene);
        second.show();
        EXPECT_EQ(scene->view(), &second);
        EXPECT_EQ(scene->size(), QSizeF(80, 60));
    }
    EXPECT_EQ(scene->view(), nullptr) << "the view is gone";
}

// The view is transparent: what lies behind it shows where the scene draws
// nothing, and the scene is drawn y up.
TEST_F(SceneViewTest, DrawsTheSceneOverWhatLiesBehind)
{
    QWidget back;
    back.resize(200, 100);
    QPalette palette = back.palette();
    palette.setColor(QPalette::Window, QColor(0, 40, 80));
    back.setPalette(palette);
    back.setAutoFillBackground(true);
    // As a child of back it is drawn by back.grab(). Being declared later, it is destroyed first
    // and leaves its parent in good order.
    SceneView overlay(&back, [this] { return now; });
    overlay.setAnimating(false);
    overlay.setGeometry(0, 0, 200, 100);
    QPainterPath path;
    path.addRect(0, 0, 40, 20);
    const auto shape = std::make_shared<ShapeNode>(path);
    shape->setFillColor(Qt::white);
    shape->setStrokeColor(Qt::transparent);
    // The shape now covers x 10…50 and y 10…30 counted from the bottom, which are rows 70…90 of
    // the 100 in the image. Row 80 hits it; row 20 would if y ran downwards.
    shape->setPosition(QPointF(10, 10));
    scene->addChild(shape);
    overlay.setScene(scene);
    back.show();
    ASSERT_TRUE(overlay.isPresenting());

    const QImage image = back.grab().toImage();
    EXPECT_EQ(image.pixel(30, 80), qRgb(255, 255, 255)) << "the shape, near the bottom";
    EXPECT_EQ(image.pixel(30, 20), qRgb(0, 40, 80)) << "the background behind";
    EXPECT_EQ(image.pixel(150, 80), qRgb(0, 40, 80));
}

} // namespace
