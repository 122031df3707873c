#pragma once

// The main window's four panel stacks over a PanelLayout, laid out as the
// window lays them out, with placeholder panels that paint their names and
// the output bar under the right column. For the stacks' tests, gallery pages
// and benchmarks; the window itself mounts the real panels.

#include "app/PanelLayout.h"
#include "app/PanelStackItems.h"
#include "app/ThemeFonts.h"
#include "app/ThemePalette.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/layout/PanelCommands.h"
#include "ui/layout/ResizableStack.h"

#include <QPainter>
#include <QVBoxLayout>

#include <map>

class PlaceholderPanel : public QWidget {
public:
    explicit PlaceholderPanel(QString name)
        : name_(std::move(name))
    {
        setFont(themeFont(ThemeFontWeight::emphasis, 13));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ThemePalette::panel);
        painter.setPen(ThemePalette::secondaryText);
        painter.drawText(rect(), Qt::AlignCenter, name_);
    }

private:
    QString name_;
};

class PanelColumnsFixture : public QWidget {
    PanelLayout& layout_;

public:
    explicit PanelColumnsFixture(PanelLayout& layout, QSize size = { 1280, 800 })
        : layout_(layout)
        , columns(new ResizableStack(StackAxis::horizontal, PanelStackItems::actions(layout)))
    {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, ThemePalette::window);
        setPalette(colours);
        auto* root = new QVBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 0);
        root->addWidget(columns);

        for (const QString& key :
            { PanelStackItems::leftColumn, PanelStackItems::middleColumn, PanelStackItems::rightColumn }) {
            auto* stack = new ResizableStack(StackAxis::vertical, PanelStackItems::actions(layout));
            for (const StackItem& item : PanelStackItems::panels(layout, key)) {
                const std::optional<Panel> panel = panelFromRawValue(item.id);
                stack->setContent(item.id, new PlaceholderPanel(PanelCommands::title(*panel)));
            }
            stacks[key] = stack;
        }
        columns->setContent(PanelStackItems::leftColumn, stacks[PanelStackItems::leftColumn]);
        columns->setContent(PanelStackItems::middleColumn, stacks[PanelStackItems::middleColumn]);

        // The right column: its stack, a separator line and the output bar.
        auto* right = new QWidget;
        auto* rightLayout = new QVBoxLayout(right);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        rightLayout->setSpacing(0);
        rightLayout->addWidget(stacks[PanelStackItems::rightColumn], 1);
        auto* line = new QWidget;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette lineColours = line->palette();
        lineColours.setColor(QPalette::Window, ThemePalette::line);
        line->setPalette(lineColours);
        rightLayout->addWidget(line);
        outputBar = new OutputPanelView({});
        outputBar->setOutputFolder(QStringLiteral("/home/ada/Desktop/Tidewhelk - Kick"));
        rightLayout->addWidget(outputBar);
        columns->setContent(PanelStackItems::rightColumn, right);

        QObject::connect(&layout, &PanelLayout::visiblePanelsChanged, this, [this] { rebuild(); });
        QObject::connect(&layout, &PanelLayout::sizesChanged, this, [this] { rebuild(); });
        rebuild();
        resize(size);
    }

    // What the owner does after every change of the layout.
    void rebuild()
    {
        columns->setItems(PanelStackItems::columns(layout_));
        for (const auto& [key, stack] : stacks)
            stack->setItems(PanelStackItems::panels(layout_, key));
    }

    ResizableStack* stack(const QString& columnKey) const { return stacks.at(columnKey); }

    ResizableStack* columns;
    std::map<QString, ResizableStack*> stacks;
    OutputPanelView* outputBar = nullptr;
};
