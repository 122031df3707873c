#pragma once

#include <QListView>

#include <optional>

class PluginPickerModel;

// The plug-in picker's list of descriptors, painted by PluginPickerRowDelegate.
// It takes the mouse itself: a left press released on the same row is a
// click, reported at once (the picker has no double click, so the second
// press of one is a press like any other); a right press only asks for the
// row's menu. It never takes the keyboard focus, which stays in the search
// field, and has no Qt selection. With no rows it shows why, centred.
// Main thread only.
class PluginPickerList : public QListView {
    Q_OBJECT
public:
    static constexpr double emptyTextInset = 16;
    static constexpr double emptyTextSpacing = 4;

    explicit PluginPickerList(PluginPickerModel& model, QWidget* parent = nullptr);

    static QString emptyTitle();
    static QString emptyMessage();

    // The row at `point` (viewport coordinates).
    std::optional<int> rowAt(const QPoint& point) const;

signals:
    void rowClicked(int row);
    void menuRequested(int row, const QPoint& globalPoint);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scrollToHighlight();

    PluginPickerModel& model_;
    std::optional<int> pressedRow_;
};
