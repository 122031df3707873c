/*
 * Presses W with various modifiers in windows of several kinds and checks which of them close.
 * Ctrl+W closes a plain top-level window, with or without the keypad flag; a further Shift or Alt,
 * a dialog, a tool window or the main window itself leaves the window open. Each row but the main
 * window's builds its own window, so a closed one does not affect the next.
 */
#include "MainWindowTestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

using WindowCloseKeyTest = MainWindowFixture;

TEST_F(WindowCloseKeyTest, CtrlWClosesASecondaryWindowOnly)
{
    window->show();
    enum class Kind { secondary, dialog, tool, main };
    const struct {
        const char* name;
        Kind kind;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    } rows[] = {
        { "a secondary window", Kind::secondary, Qt::ControlModifier, true },
        { "with the keypad flag", Kind::secondary, Qt::ControlModifier | Qt::KeypadModifier, true },
        { "with Shift too", Kind::secondary, Qt::ControlModifier | Qt::ShiftModifier, false },
        { "with Alt too", Kind::secondary, Qt::ControlModifier | Qt::AltModifier, false },
        { "without Ctrl", Kind::secondary, Qt::NoModifier, false },
        { "a dialog", Kind::dialog, Qt::ControlModifier, false },
        { "a tool panel", Kind::tool, Qt::ControlModifier, false },
        { "the main window", Kind::main, Qt::ControlModifier, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> other;
        if (row.kind == Kind::dialog)
            other = std::make_unique<QDialog>();
        else if (row.kind == Kind::tool)
            other = std::make_unique<QWidget>(nullptr, Qt::Tool);
        else if (row.kind == Kind::secondary)
            other = std::make_unique<QWidget>();
        QWidget* target = other ? other.get() : window.get();
        // The key goes to a text field inside the window, as it would with the focus there.
        auto* field = new QLineEdit(other ? other.get() : nullptr);
        if (other) {
            auto* column = new QVBoxLayout(other.get());
            column->addWidget(field);
            other->show();
        }
        QTest::keyClick(other ? static_cast<QWidget*>(field) : window.get(), Qt::Key_W, row.modifiers);
        EXPECT_EQ(!target->isVisible(), row.closes);
        // With another window the field is its child and goes with it; in the main window's row it
        // has no parent and must be deleted here.
        if (!other)
            delete field;
    }
    EXPECT_TRUE(window->isVisible());
    // Neither the main window's own row nor the closing of the others may have counted as a quit.
    EXPECT_EQ(quits, 0);
}

} // namespace
