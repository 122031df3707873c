#pragma once

#include "chain/PluginDescriptor.h"

#include <QObject>
#include <QPointer>

class ChainPanelState;
class FavoritesStore;
class PluginPickerView;
class QWidget;
class SourcePanelState;

// Shows the plug-in picker sheets over the main window as the panels' states
// ask for them: the effect picker while the chain panel names a target slot,
// the instrument picker while the source panel asks for one. A choice goes to
// that state (pickPlugin, pickInstrument); any other way out of a sheet hides
// it through the state (the target cleared, the instrument picker flag
// lowered). The sheet closes when the state no longer asks for it, and each
// showing lists the chain panel's descriptors of that moment. Main thread only.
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
    PluginPickerPresenter(SourcePanelState& sourcePanel, ChainPanelState& chainPanel, QWidget* window);
    PluginPickerPresenter(
        SourcePanelState& sourcePanel, ChainPanelState& chainPanel, QWidget* window, Favorites favorites);

    // The sheet up for that kind; none while it is down.
    PluginPickerView* sheet(PluginDescriptor::Kind kind) const;

private:
    void followEffectTarget();
    void followInstrumentRequest();
    void show(PluginDescriptor::Kind kind);
    void hide(PluginDescriptor::Kind kind);
    QPointer<PluginPickerView>& sheetOf(PluginDescriptor::Kind kind);

    SourcePanelState& sourcePanel_;
    ChainPanelState& chainPanel_;
    QWidget* window_;
    FavoritesStore& effectFavorites_;
    FavoritesStore& instrumentFavorites_;
    QPointer<PluginPickerView> effectSheet_;
    QPointer<PluginPickerView> instrumentSheet_;
};
