#pragma once

#include "ui/theme/RowPress.h"

#include <QListView>
#include <QPoint>
#include <QUuid>

#include <optional>

class SoundColumnModel;

// The list of one column's renders. It takes the mouse itself, so that the
// rules of the columns hold rather than the list's own: a left press released
// within 4 points is a click, with the modifiers held at the release; a press
// that moves further begins a drag and its release is no click; a second
// press that Qt reports as a double click is an ordinary press (the columns
// time double clicks themselves); a right press only opens the row's menu.
// The list has no Qt selection and no item widgets. Main thread only.
class SoundColumnList : public QListView {
    Q_OBJECT
public:
    explicit SoundColumnList(SoundColumnModel& model, QWidget* parent = nullptr);

    SoundColumnModel& soundModel() const { return model_; }
    // The render whose row lies at `point` (viewport coordinates).
    std::optional<QUuid> renderAt(const QPoint& point) const;

signals:
    // Any press in the list, before anything else it does.
    void pressed();
    void renderClicked(const QUuid& render, Qt::KeyboardModifiers modifiers);
    // The press began on the render; `pressPoint` in viewport coordinates. The
    // handler may run a nested event loop (a drag).
    void dragBegan(const QUuid& render, const QPoint& pressPoint);
    void menuRequested(const QUuid& render, const QPoint& globalPoint);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SoundColumnModel& model_;
    RowPress<QUuid> press_;
};
