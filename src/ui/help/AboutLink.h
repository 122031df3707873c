#pragma once

#include <QLabel>
#include <QUrl>

#include <functional>

// One link of the About window's credits: its title in the default blue,
// underlined while the pointer is over it, with the pointing hand. A left
// click released on it hands its address to the opener, but only an address
// that parses strictly as https with a host: the links are addresses compiled
// into the program, and nothing else is ever opened. The font is the
// surroundings'. Main thread only.
class AboutLink : public QLabel {
    Q_OBJECT
public:
    // Hands an address to the system (the browser); tests record it instead.
    using Opener = std::function<void(const QUrl&)>;

    // `opener` by default opens through the desktop.
    AboutLink(const QString& title, QString url, Opener opener = {}, QWidget* parent = nullptr);

    const QString& url() const { return url_; }
    bool isHovering() const { return hovering_; }

    // The address `url` stands for, or an empty URL when it is not one the
    // link may open.
    static QUrl openableURL(const QString& url);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);

    QString url_;
    Opener opener_;
    bool hovering_ = false;
    bool pressed_ = false;
};
