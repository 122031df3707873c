/*
 * Sends drag events straight to a widget and checks when its DropTarget lights up, which drags it
 * accepts and what reaches the drop handler. TextBox holds the widget, the target and a record of
 * the drops; its event methods each build one Qt event, deliver it and report the answer, with
 * boxData supplying a payload the box accepts. An enter comes before each leave or drop, since
 * that is what lights the target. The fixture turns off the fade, a static setting, and one test
 * turns it back on.
 */
#include "ui/theme/DropTarget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// The one kind of data the box takes.
const QString boxFormat = QStringLiteral("application/x-tidewhelk-test-box");

// A box taking drags that offer its kind of data, recording the drops it is handed and
// whether it was still lit when each came.
struct TextBox {
    // Declared before target, whose initialiser passes it to DropTarget and so needs it
    // constructed already.
    QWidget box;
    DropTarget* target;
    std::vector<QString> drops;
    std::vector<bool> litAtDrop;
    bool takesDrops = true;

    TextBox()
        : target(new DropTarget(box,
              { .accepts = [](const QDropEvent& drag) { return drag.mimeData()->hasFormat(boxFormat); },
                  .drop =
                      [this](QDropEvent& event) {
                          drops.push_back(QString::fromUtf8(event.mimeData()->data(boxFormat)));
                          // Sampled inside the handler: once sendEvent returns, the box is unlit
                          // either way and the order could no longer be told.
                          litAtDrop.push_back(target->isTargeted());
                          if (takesDrops)
                              event.acceptProposedAction();
                          else
                              event.ignore();
                      } }))
    {
        box.resize(100, 60);
    }

    // Each answers whether the box took the event; every event starts refused,
    // as the drag manager delivers it.
    bool enter(const QMimeData& data)
    {
        QDragEnterEvent event(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        // Delivery is synchronous, so the answer can be read at once, and data, which the event
        // holds only by pointer, need not outlive the call.
        QCoreApplication::sendEvent(&box, &event);
        return event.isAccepted();
    }
    bool move(const QMimeData& data)
    {
        QDragMoveEvent event(QPoint(40, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(&box, &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&box, &event);
    }
    bool drop(const QMimeData& data)
    {
        QDropEvent event(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(&box, &event);
        return event.isAccepted();
    }
};

std::unique_ptr<QMimeData> boxData(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(boxFormat, text.toUtf8());
    return data;
}

class DropTargetTest : public testing::Test {
protected:
    void SetUp() override { DropTarget::setAnimated(false); }
    // The setting is static and outlives the test, so it is put back for whatever runs next.
    void TearDown() override { DropTarget::setAnimated(true); }
};

} // namespace

TEST_F(DropTargetTest, ADragItTakesLightsTheBoxUntilItLeavesOrDrops)
{
    TextBox box;
    EXPECT_TRUE(box.box.acceptDrops());
    const std::unique_ptr<QMimeData> data = boxData(QStringLiteral("hello"));
    ASSERT_TRUE(box.enter(*data));
    EXPECT_TRUE(box.target->isTargeted());
    EXPECT_EQ(box.target->tint(), 1.0) << "without the fade the tint jumps";
    EXPECT_TRUE(box.move(*data));
    box.leave();
    EXPECT_FALSE(box.target->isTargeted());
    EXPECT_EQ(box.target->tint(), 0.0);

    ASSERT_TRUE(box.enter(*data));
    EXPECT_TRUE(box.drop(*data));
    EXPECT_EQ(box.drops, std::vector<QString> { QStringLiteral("hello") });
    EXPECT_EQ(box.litAtDrop, std::vector<bool> { false }) << "unlit before the drop is handed on";
    EXPECT_FALSE(box.target->isTargeted());

    // The handler's answer is the drop's.
    box.takesDrops = false;
    ASSERT_TRUE(box.enter(*data));
    EXPECT_FALSE(box.drop(*data));
    // The handler records a drop before answering it, so the refused one counts as well.
    EXPECT_EQ(box.drops.size(), 2u);
    EXPECT_FALSE(box.target->isTargeted());
}

TEST_F(DropTargetTest, ADragItDoesNotTakeIsRefusedAndLightsNothing)
{
    TextBox box;
    QMimeData other;
    // Carries URLs and text but not boxFormat, so the accepts closure returns false.
    other.setUrls({ QUrl::fromLocalFile("/music/x.wav") });
    other.setText(QStringLiteral("x.wav"));
    EXPECT_FALSE(box.enter(other));
    EXPECT_FALSE(box.target->isTargeted());
    EXPECT_EQ(box.target->tint(), 0.0);
}

TEST_F(DropTargetTest, WithTheFadeTheTintMovesOverToItsEnd)
{
    DropTarget::setAnimated(true);
    TextBox box;
    box.box.show();
    const std::unique_ptr<QMimeData> data = boxData(QStringLiteral("hello"));
    ASSERT_TRUE(box.enter(*data));
    EXPECT_LT(box.target->tint(), 1.0);
    // qWaitFor runs the event loop, which the fade needs to advance, and returns false on timeout.
    // The exact comparison holds only if the fade lands on 1.0 itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.target->tint() == 1.0; }));
    box.leave();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.target->tint() == 0.0; }));
}
