#pragma once

#include "app/settings/SettingsModel.h"

#include <QRectF>
#include <QWidget>

// The row of tabs at the top of the Settings window: one rounded label per
// visible tab, the selected one raised and bright, Dev drawn as a gear (help
// "Dev"). A click selects its tab. Follows the view's tab and visible tabs.
// Main thread only.
class SettingsTabBar : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTabBar(SettingsModel& view, QWidget* parent = nullptr);

    // The tab's clickable rectangle; empty for a tab that is not shown.
    QRectF tabRect(SettingsModel::Tab tab) const;

    static constexpr double spacing = 4;
    static constexpr double horizontalPadding = 10;
    static constexpr double verticalPadding = 5;
    static constexpr double cornerRadius = 4;
    static constexpr int gearSize = 14;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<SettingsModel::Tab> tabAt(const QPointF& position) const;
    double labelWidth(SettingsModel::Tab tab) const;
    double labelHeight() const;

    SettingsModel& view_;
    std::optional<SettingsModel::Tab> pressed_;
};
