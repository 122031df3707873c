#pragma once

#include "app/source/SourceMode.h"
#include "ui/source/SourceModeTabs.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

// A transport button: a symbol in a 24 pt frame on a normal theme-button face.
class TransportButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double frameWidth = 24;
    static constexpr double symbolSize = 13;

    explicit TransportButton(QString symbol, QWidget* parent = nullptr);

    void setSymbol(QString symbol);
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// The strip under the source panel's content: play/pause and stop for the
// source, and the source-mode tabs at the right end. It shows what it is
// given. Main thread only.
class SourceTransportView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onPlayPause;
        std::function<void()> onStop;
        SourceModeTabs::Actions tabs;
    };

    explicit SourceTransportView(Actions actions, QWidget* parent = nullptr);

    void setMode(SourceMode mode);
    // The buttons work only while the source can sound.
    void setSourceEnabled(bool enabled);
    void setPlaying(bool playing);

    TransportButton& playPauseButton() const { return *playPause_; }
    TransportButton& stopButton() const { return *stop_; }
    SourceModeTabs& tabs() const { return *tabs_; }

private:
    void updatePlayPause();

    SourceMode mode_ = SourceMode::sample;
    bool isPlaying_ = false;
    TransportButton* playPause_;
    TransportButton* stop_;
    SourceModeTabs* tabs_;
};
