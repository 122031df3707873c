#pragma once

// The main window's four panel stacks over a PanelLayout, every panel empty
// (its name painted), with the output bar under the right column. For the
// stacks' tests, gallery pages and benchmarks; the window itself mounts the
// real panels.

#include "app/layout/PanelStackItems.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/layout/PanelColumns.h"
#include "ui/layout/ResizableStack.h"

using PlaceholderPanel = EmptyPanel;

class PanelColumnsFixture : public PanelColumns {
public:
    explicit PanelColumnsFixture(PanelLayout& layout, QSize size = { 1280, 800 })
        : PanelColumns(layout)
        , columns(PanelColumns::columns())
        , outputBar(new OutputPanelView({}))
    {
        outputBar->setOutputFolder(QStringLiteral("/home/ada/Desktop/Tidewhelk - Kick"));
        setBottomBar(outputBar);
        resize(size);
    }

    ResizableStack* columns;
    OutputPanelView* outputBar;
};
