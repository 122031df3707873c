/*
 * A label that works as a link: a left press arms it, and a release still inside it opens the
 * address. The address is checked at that moment, and one that openableURL refuses does nothing.
 * Hovering only changes the underline.
 */
#include "ui/help/AboutLink.h"

#include "app/theme/ThemePalette.h"

#include <QDesktopServices>
#include <QMouseEvent>

AboutLink::AboutLink(const QString& title, QString url, Opener opener, QWidget* parent)
    : QLabel(title, parent)
    , url_(std::move(url))
    , opener_(opener ? std::move(opener) : Opener([](const QUrl& address) { QDesktopServices::openUrl(address); }))
{
    // Keeps markup in a title from being interpreted.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ThemePalette::blue);
    setPalette(palette);
    setAccessibleName(title);
    setAccessibleDescription(QStringLiteral("Link"));
}

QUrl AboutLink::openableURL(const QString& url)
{
    // Strict parsing rejects a malformed address instead of repairing it. A plain http address or
    // one without a host also comes back empty.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        return {};
    return address;
}

void AboutLink::setHovering(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    // Underlining the inherited font; the family and size stay the surroundings'.
    QFont shown = font();
    shown.setUnderline(hovering);
    setFont(shown);
}

void AboutLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    setHovering(true);
}

void AboutLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    setHovering(false);
    pressed_ = false;
}

void AboutLink::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button disarms a left press still held.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void AboutLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before any return, so one press opens at most once.
    const bool wasPressed = std::exchange(pressed_, false);
    event->accept();
    if (!wasPressed || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (const QUrl address = openableURL(url_); !address.isEmpty())
        opener_(address);
}
