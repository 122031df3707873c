/*
 * Holds the process-wide pointer to the installed presenter, which it does not own, and the
 * arithmetic for sizing and placing editor windows. The geometry functions use only their
 * arguments, so they work without a presenter.
 */
#include "chain/EditorWindowPresenter.h"

#include <algorithm>
#include <cmath>

namespace {

EditorWindowPresenter*& installedPresenter()
{
    static EditorWindowPresenter* presenter = nullptr;
    return presenter;
}

bool hasArea(QSizeF size)
{
    return size.width() > 0 && size.height() > 0;
}

} // namespace

EditorWindowPresenter* EditorWindowPresenter::installed()
{
    return installedPresenter();
}

void EditorWindowPresenter::install(EditorWindowPresenter* presenter)
{
    installedPresenter() = presenter;
}

std::optional<QSizeF> editorContentSize(QSizeF preferred, QSizeF frame, QSizeF fitting)
{
    for (const QSizeF size : { preferred, frame, fitting })
        if (hasArea(size))
            return size;
    return std::nullopt;
}

bool editorWindowNeedsResize(QSizeF current, QSizeF wanted)
{
    return std::abs(current.width() - wanted.width()) > 0.5 || std::abs(current.height() - wanted.height()) > 0.5;
}

std::optional<QPointF> editorWindowOrigin(const MainWindowGeometry& main, QSizeF windowSize)
{
    if (!main.screenArea)
        return std::nullopt;
    const QRectF& area = *main.screenArea;
    double x = main.frame.left() + main.leftColumnWidth + 8;
    // With y pointing down, the editor's top sits a quarter of the main window's
    // height below the main window's top.
    double top = main.frame.top() + main.frame.height() / 4;
    // The right edge is applied first and the left edge last, so the left wins. On an area from 0
    // to 1440, a 600-wide window wanted at 900 goes to 840; a 1600-wide one gets −160, then 0.
    x = std::max(std::min(x, area.right() - windowSize.width()), area.left());
    top = std::max(std::min(top, area.bottom() - windowSize.height()), area.top());
    return QPointF(x, top);
}
