#pragma once

#include "chain/PluginDescriptor.h"

#include <QObject>
#include <QPointer>

class FavoritesStore;
class MainState;
class PluginPickerView;
class QWidget;

// Shows the plug-in picker sheets over the main window as the window's state
// asks for them: the effect picker while the state names a target slot, the
// instrument picker while it asks for one. A choice goes to the state
// (pickPlugin, pickInstrument); any other way out of a sheet hides it through
// the state (the target cleared, the instrument picker flag lowered). The
// sheet closes when the state no longer asks for it, and each showing lists
// the state's descriptors of that moment. Main thread only.
class PluginPickerPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* effectTabKey = "pluginPickerTab";
    static constexpr const char* instrumentTabKey = "instrumentPickerTab";

    // The favourite lists of each kind; FavoritesStore::plugins() and
    // instruments() when none.
    struct Favorites {
        FavoritesStore* effects = nullptr;
        FavoritesStore* instruments = nullptr;
    };

    // The sheets open over `window`, which the presenter lives with.
    PluginPickerPresenter(MainState& state, QWidget* window);
    PluginPickerPresenter(MainState& state, QWidget* window, Favorites favorites);

    // The sheet up for that kind; none while it is down.
    PluginPickerView* sheet(PluginDescriptor::Kind kind) const;

private:
    void followEffectTarget();
    void followInstrumentRequest();
    void show(PluginDescriptor::Kind kind);
    void hide(PluginDescriptor::Kind kind);
    QPointer<PluginPickerView>& sheetOf(PluginDescriptor::Kind kind);

    MainState& state_;
    QWidget* window_;
    FavoritesStore& effectFavorites_;
    FavoritesStore& instrumentFavorites_;
    QPointer<PluginPickerView> effectSheet_;
    QPointer<PluginPickerView> instrumentSheet_;
};
