#pragma once

#include "app/source/SourceMode.h"

#include <QAbstractButton>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>

class SourceModeTab;

// The three source-mode tabs, sample, instrument and browser, in a row. A
// click sets the mode; the sample tab also takes a dropped sound file or a
// render dragged out of our columns, whichever tab is current. Main thread only.
class SourceModeTabs : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(SourceMode mode)> setMode;
        std::function<void(const QUrl& file)> onDropFile;
        std::function<void(const QUuid& render)> onDropRender;
    };

    explicit SourceModeTabs(Actions actions, QWidget* parent = nullptr);

    // The mode shown as current.
    void setMode(SourceMode mode);
    SourceMode mode() const { return mode_; }
    SourceModeTab& tab(SourceMode mode) const;
    bool isSampleTabTargeted() const;

    static QString symbol(SourceMode mode);
    static QString tooltip(SourceMode mode);

private:
    Actions actions_;
    SourceMode mode_ = SourceMode::sample;
    std::array<SourceModeTab*, 3> tabs_ {};
};

// One tab: its symbol on a rounded face, raised while current; the sample tab
// turns blue while a drag it would take hovers over it.
class SourceModeTab : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double symbolSize = 13;
    static constexpr double frameWidth = 22;
    static constexpr double paddingX = 6;
    static constexpr double paddingY = 5;
    static constexpr double cornerRadius = 4;

    SourceModeTab(SourceMode mode, std::function<void(const QUrl&)> onDropFile,
        std::function<void(const QUuid&)> onDropRender, QWidget* parent = nullptr);

    SourceMode sourceMode() const { return mode_; }
    void setCurrent(bool current);
    bool isCurrent() const { return isCurrent_; }
    bool isTargeted() const { return isTargeted_; }
    QColor faceColor() const;
    QColor symbolColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    SourceMode mode_;
    std::function<void(const QUrl&)> onDropFile_;
    std::function<void(const QUuid&)> onDropRender_;
    bool isCurrent_ = false;
    bool isTargeted_ = false;
};
