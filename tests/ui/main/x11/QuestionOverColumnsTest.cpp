// The real main window framed by openbox, with columns of renders, while a
// question runs modally over it as the application asks one (a message box in
// its own event loop, the main window inactive beneath): what the screen shows
// of every row the question leaves uncovered carries the row's title.

#include "ui/main/MainWindowTestSupport.h"

#include "support/ScopedDarkScheme.h"
#include "support/TestSignals.h"
#include "support/WindowManager.h"

#include "app/columns/RenderColumns.h"
#include "app/keyboard/KeyboardNavigation.h"
#include "app/services/MessageBoxAlertPresenter.h"
#include "app/theme/ThemeFonts.h"
#include "ui/columns/SoundColumnList.h"
#include "ui/columns/SoundColumnsView.h"

#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

constexpr int drawnRowsCeilingMilliseconds = 20'000;

// The application's presenter, which calls `whileUp` once the question shows
// over an inactive main window, and then dismisses it.
class InspectingPresenter final : public AlertPresenter {
public:
    InspectingPresenter(QWidget& mainWindow, std::function<void(const QMessageBox&)> whileUp)
        : mainWindow_(mainWindow)
        , whileUp_(std::move(whileUp))
    {
    }

    AlertAnswer runModal(const Alert& alert) override
    {
        QTimer::singleShot(0, [this] { inspect(); });
        return application_.runModal(alert);
    }

private:
    void inspect()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const bool ready = box && box->isVisible() && box->windowHandle()->isExposed() && box->isActiveWindow()
            && !mainWindow_.isActiveWindow();
        if (!ready) {
            QTimer::singleShot(20, [this] { inspect(); });
            return;
        }
        // What the window manager and the window have drawn by now.
        for (int round = 0; round < 4; ++round)
            QCoreApplication::processEvents();
        whileUp_(*box);
        box->reject();
    }

    QWidget& mainWindow_;
    std::function<void(const QMessageBox&)> whileUp_;
    MessageBoxAlertPresenter application_;
};

class QuestionOverColumnsTest : public MainWindowFixture {
protected:
    static void SetUpTestSuite() { registerThemeFonts(); }
    ScopedDarkScheme look;
    WindowManager windowManager;

    void SetUp() override
    {
        ASSERT_TRUE(windowManager.frames());
        MainWindowFixture::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowHandle()->frameMargins().top() > 0; }, drawnRowsCeilingMilliseconds));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), drawnRowsCeilingMilliseconds));
    }

    // Four generations of five renders, the last selected, the keyboard on them.
    void fillColumns()
    {
        RenderColumns::Columns columns;
        for (int generation = 1; generation <= 4; ++generation) {
            columns.emplace_back();
            for (int number = 1; number <= 5; ++number) {
                SoundItem render;
                render.plainTitle = QStringLiteral("Harbour Bell");
                render.rootTitle = render.plainTitle;
                render.generation = generation;
                render.numbers = { generation, number };
                render.buffer = TestSignals::sine(1, 800, 8000, 440, 0.5f);
                columns.back().push_back(render);
            }
        }
        state().renderColumns().setColumns(columns);
        state().renderColumns().setSelectedSoundID(state().renderColumns().columns().back().front().id);
        state().keyboardFocus().setPanel(FocusedPanel::renders);
    }

};

// The rows, on the screen as the user sees it: every row the question leaves
// uncovered shows ink (its title), in every column.
TEST_F(QuestionOverColumnsTest, EveryRowStaysDrawnWhileAQuestionIsUp)
{
    fillColumns();
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
    SoundColumnsView& view = window->soundColumns();
    ASSERT_EQ(view.columnCount(), 4);

    // The uncovered rows' on-screen rectangles, and the titles missing from
    // what the screen shows of them. The screen is read again until the
    // window's last paint has reached it.
    int rowsSeen = 0;
    QStringList blank;
    const auto readScreen = [&](const QMessageBox& box) {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect covered = box.frameGeometry();
        const QRect strip(view.strip()->viewport()->mapToGlobal(QPoint()), view.strip()->viewport()->size());
        rowsSeen = 0;
        blank.clear();
        for (int column = 0; column < view.columnCount(); ++column) {
            SoundColumnList& list = *view.list(column);
            for (int row = 0; row < list.model()->rowCount(); ++row) {
                const QRect local = list.visualRect(list.model()->index(row, 0));
                const QRect shown = QRect(list.viewport()->mapToGlobal(local.topLeft()), local.size()) & strip;
                if (shown.width() < 40 || shown.intersects(covered))
                    continue;
                bool inked = false;
                for (int y = shown.top(); y <= shown.bottom() && !inked; ++y)
                    for (int x = shown.left(); x <= shown.right() && !inked; ++x)
                        inked = qGray(screen.pixel(x, y)) > 128;
                if (!inked)
                    blank.append(QStringLiteral("column %1, row %2").arg(column).arg(row));
                ++rowsSeen;
            }
        }
        return blank.isEmpty();
    };
    InspectingPresenter presenter(*window, [&](const QMessageBox& box) {
        const bool everyRowDrawn = QTest::qWaitFor([&] { return readScreen(box); }, drawnRowsCeilingMilliseconds);
        EXPECT_TRUE(everyRowDrawn) << "blank while the question is up: " << blank.join(QStringLiteral("; ")).toStdString();
    });
    AlertPresenter::install(&presenter);
    const int answer = runAlert(Alert(Alert::Style::warning, QStringLiteral("Delete these 5 renders?"),
        QStringLiteral("This can't be undone."), { QStringLiteral("Delete"), QStringLiteral("Cancel") }));
    AlertPresenter::install(nullptr);
    EXPECT_NE(answer, 0) << "dismissed, not answered Delete";
    EXPECT_GE(rowsSeen, 8) << "rows beside the question";
}

} // namespace
