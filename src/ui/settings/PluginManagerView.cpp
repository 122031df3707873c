/*
 * Builds the Plugin Manager page and keeps its controls in step with the model. One model, made
 * over the given or the shared registry, feeds both the table and the row of controls under it. A
 * click on either button hands the model's task to startDetached and returns; the outcome comes
 * back through controlsChanged, on which refreshControls reads title, availability and summary
 * from the model again.
 */
#include "ui/settings/PluginManagerView.h"

#include "app/settings/PluginManagerModel.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "core/DetachedTask.h"
#include "ui/settings/PluginManagerTable.h"
#include "ui/settings/SettingsControls.h"
#include "ui/theme/ThemeButton.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

QLabel* makeDimmedLabel(const QString& text, double size, QWidget* parent)
{
    // Plain text format shows characters such as "<" and "&" as they stand instead of letting
    // QLabel guess at rich text.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(themeFont(ThemeFontWeight::everyday, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemePalette::secondaryText);
    label->setPalette(palette);
    return label;
}

} // namespace

// Members are initialized in the order the class declares them: model_ has to stay ahead of
// table_, whose constructor is given *model_. A null source.registry selects the shared registry.
PluginManagerView::PluginManagerView(const ThemeColors& colors, PluginManagerSource source, QWidget* parent)
    : QWidget(parent)
    , model_(new PluginManagerModel(source.registry ? *source.registry : PluginRegistry::shared(),
          std::move(source.scanSetup), this))
    , table_(new PluginManagerTable(*model_, colors, this))
    , scanButton_(new ThemeButton({}, { ThemeButtonStyle::Kind::normal, ThemePalette::blue }, this))
    , rescanBrokenButton_(new ThemeButton(QStringLiteral("Rescan Broken"), { ThemeButtonStyle::Kind::normal, ThemePalette::blue }, this))
    , summary_(makeDimmedLabel({}, 12, this))
{
    rescanBrokenButton_->setToolTip(rescanBrokenHelp());
    // The tasks run on by themselves; the buttons are disabled until they end.
    connect(scanButton_, &ThemeButton::clicked, this,
        [this] { startDetached(model_->scan(), QStringLiteral("scanning for plugins")); });
    connect(rescanBrokenButton_, &ThemeButton::clicked, this,
        [this] { startDetached(model_->rescanBroken(), QStringLiteral("rescanning the broken plugins")); });
    connect(model_, &PluginManagerModel::controlsChanged, this, &PluginManagerView::refreshControls);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    controls->addWidget(scanButton_, 0, Qt::AlignVCenter);
    controls->addWidget(rescanBrokenButton_, 0, Qt::AlignVCenter);
    controls->addWidget(summary_, 0, Qt::AlignVCenter);
    controls->addStretch(1);

    QLabel* footer = makeDimmedLabel(footerText(), 11, this);
    footer->setWordWrap(true);
    footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    QBoxLayout* stack = makeSettingsStack(10);
    // The stretch of 1 gives the table the spare height; controls and footer keep to their own.
    stack->addWidget(table_, 1);
    stack->addLayout(controls);
    stack->addWidget(footer);
    setLayout(stack);
    // The scan button was made without a title, so this first pass has to fill it in before any
    // signal arrives.
    refreshControls();
}

QString PluginManagerView::footerText()
{
    return QStringLiteral("Plugins that are switched off are left out of the effect and instrument search windows.");
}

QString PluginManagerView::rescanBrokenHelp()
{
    return PluginManagerModel::plainToolTip(
        QStringLiteral("Look again at the plugins that are marked Broken (not those that are Intel only)."));
}

void PluginManagerView::refreshControls()
{
    const bool canScan = model_->canScan();
    scanButton_->setText(model_->scanButtonTitle());
    scanButton_->setEnabled(canScan);
    // The title may have changed length, so the layout is asked to measure the button again.
    scanButton_->updateGeometry();
    rescanBrokenButton_->setVisible(model_->showsRescanBroken());
    // Both buttons follow the same canScan value: whatever keeps one from starting a scan keeps
    // the other from it too.
    rescanBrokenButton_->setEnabled(canScan);
    summary_->setText(model_->summaryText());
}
