/*
 * Builds the Settings content around one settings model that the window creates: the tab bar, a
 * stack with a page per tab, and the divider and button under it. Clicks change the model, and its
 * tabChanged signal drives showTab, which switches the page, shows or hides the footer and fixes
 * the size. Pages are looked up by the tab's enum number, so the order in which they are added
 * must match that numbering.
 */
#include "ui/settings/SettingsWindow.h"

#include "app/settings/CreatureSettings.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "audio/AudioDevices.h"
#include "ui/settings/AppearanceSettingsPage.h"
#include "ui/settings/AudioSettingsPage.h"
#include "ui/settings/DevSettingsPage.h"
#include "ui/settings/ExportSettingsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/theme/ThemeButton.h"

#include <QBoxLayout>
#include <QStackedWidget>

SettingsWindow::SettingsWindow(ThemeColors& colors, SettingsNeighbours neighbours, QWidget* parent)
    : QWidget(parent)
    , view_(new SettingsModel(neighbours.fonts ? *neighbours.fonts : ThemeFonts::shared(), this))
    , tabBar_(new SettingsTabBar(*view_, this))
    , pages_(new QStackedWidget(this))
    , divider_(makeSettingsDivider(this))
    , defaultsButton_(new ThemeButton(QStringLiteral("Defaults"), {}, this))
{
    setWindowTitle(QStringLiteral("Settings"));
    setFont(themeFont(ThemeFontWeight::everyday, 13));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemePalette::panel);
    // The window's tint: slider tracks, the chosen item of a pop-up menu.
    palette.setColor(QPalette::Highlight, ThemePalette::blue);
    setPalette(palette);

    // Each branch adds exactly one widget, the default one included. A tab that added none would
    // shift the index of the pages after it, and page and showTab would then pick the wrong ones.
    for (SettingsModel::Tab tab : SettingsModel::allTabs) {
        switch (tab) {
        case SettingsModel::Tab::general: pages_->addWidget(new GeneralSettingsPage(*view_, pages_)); break;
        case SettingsModel::Tab::audio:
            pages_->addWidget(new AudioSettingsPage(*view_,
                neighbours.devices ? *neighbours.devices : AudioDevices::shared(), pages_));
            break;
        case SettingsModel::Tab::export_: pages_->addWidget(new ExportSettingsPage(*view_, colors, pages_)); break;
        case SettingsModel::Tab::plugins:
            // The neighbours were passed by value, so this empties the constructor's own copy and
            // leaves the caller's untouched.
            pages_->addWidget(new PluginManagerView(colors, std::move(neighbours.plugins), pages_));
            break;
        case SettingsModel::Tab::appearance: {
            // A stand-in of the window's own keeps "Randomize Creature" disabled.
            CreatureSettings& creatures = neighbours.creatures ? *neighbours.creatures : *new CreatureSettings(this);
            pages_->addWidget(new AppearanceSettingsPage(*view_, colors, creatures, pages_));
            break;
        }
        case SettingsModel::Tab::dev:
            pages_->addWidget(new DevSettingsPage(*view_, colors, neighbours.relaunch, pages_));
            break;
        default: pages_->addWidget(new QWidget(pages_)); break;
        }
    }

    defaultsButton_->setToolTip(SettingsModel::defaultsHelp);
    connect(defaultsButton_, &ThemeButton::clicked, view_, &SettingsModel::askDefaults);

    QBoxLayout* stack = makeSettingsStack(18);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->addWidget(tabBar_, 0, Qt::AlignLeft);
    stack->addWidget(pages_, 1);
    stack->addWidget(divider_);
    stack->addWidget(defaultsButton_, 0, Qt::AlignLeft);
    setLayout(stack);

    connect(view_, &SettingsModel::tabChanged, this, &SettingsWindow::showTab);
    // The signal reports later changes only, so the tab the model starts with is applied by hand,
    // once the pages and the footer exist.
    showTab(view_->tab());
}

QSize SettingsWindow::contentSize(SettingsModel::Tab tab)
{
    return tab == SettingsModel::Tab::plugins ? QSize(780, 540) : QSize(470, 540);
}

QWidget* SettingsWindow::page(SettingsModel::Tab tab) const
{
    return pages_->widget(static_cast<int>(tab));
}

void SettingsWindow::showTab(SettingsModel::Tab tab)
{
    pages_->setCurrentIndex(static_cast<int>(tab));
    // The box layout skips hidden widgets, so the Plugin Manager page also gets the height of the
    // divider and the button.
    const bool hasDefaults = tab != SettingsModel::Tab::plugins;
    divider_->setVisible(hasDefaults);
    defaultsButton_->setVisible(hasDefaults);
    // The padding is added on both sides: 470 × 540 becomes 510 × 580, and the Plugin Manager's
    // 780 × 540 becomes 820 × 580. The tab bar and the footer share this height with the page.
    setFixedSize(contentSize(tab) + QSize(2 * padding, 2 * padding));
}
