#pragma once

#include "app/layout/PanelLayout.h"

#include <QString>
#include <QWidget>

#include <map>

class OutputPanelView;
class ResizableStack;

// A panel that no view fills yet: the panel's background and its name, so
// the window shows where the view goes.
class EmptyPanel : public QWidget {
    Q_OBJECT
public:
    explicit EmptyPanel(QString name, QWidget* parent = nullptr);

    const QString& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
};

// The main window's four stacks over the panel layout: the horizontal stack
// of the three columns and, in each column, the vertical stack of its
// panels; under the right column's panels, a line and a bar that stays
// whatever the panels do (the output bar), whose titles keep their room while
// the middle column can spare it. Every panel starts as an
// EmptyPanel with its View-menu title; setPanel mounts a panel's view on the
// panel background. The stacks are laid out again on every change of the
// layout. Main thread only.
class PanelColumns : public QWidget {
    Q_OBJECT
public:
    // `layout` must outlive the columns.
    explicit PanelColumns(PanelLayout& layout, QWidget* parent = nullptr);

    // Replaces the panel's content; the columns take the widget as their
    // child and delete the one it replaces later.
    void setPanel(Panel panel, QWidget* content);
    QWidget* panel(Panel panel) const;

    // Puts `bar` under the right column's panels, replacing any earlier bar;
    // the right column keeps the width at which the bar reads while the
    // middle column can give way.
    void setBottomBar(OutputPanelView* bar);
    OutputPanelView* bottomBar() const { return bottomBar_; }

    ResizableStack* columns() const { return columns_; }
    // The vertical stack of a column key ("leftColumn", "middleColumn",
    // "rightColumn").
    ResizableStack* stack(const QString& columnKey) const { return stacks_.at(columnKey); }

    // The panel is not squeezed below `height` for lack of room in its
    // column (0: it may be).
    void setLeastExtent(Panel panel, double height);

    // Lays every stack out again from the layout (each change of it does so).
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ResizableStack* stackOf(Panel panel) const;

    PanelLayout& layout_;
    ResizableStack* columns_;
    std::map<QString, ResizableStack*> stacks_;
    QWidget* right_;
    OutputPanelView* bottomBar_ = nullptr;
    std::map<Panel, double> leastExtents_;
};
