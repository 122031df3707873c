/*
 * Keeps the two picker sheets in step with the panel states. A change signal runs a follow method,
 * which reads the state afresh and calls show or hide; both do nothing when the sheet is already
 * as asked. What the user does in a sheet goes back to the state through the callbacks set in
 * show, and the sheet itself is only taken down by hide. Each kind has its own sheet pointer, tab
 * key and favourites store.
 */
#include "ui/chain/PluginPickerPresenter.h"

#include "app/chain/ChainPanelState.h"
#include "app/source/SourcePanelState.h"
#include "catalogue/FavoritesStore.h"
#include "ui/chain/PluginPickerView.h"

PluginPickerPresenter::PluginPickerPresenter(
    SourcePanelState& sourcePanel, ChainPanelState& chainPanel, QWidget* window)
    : PluginPickerPresenter(sourcePanel, chainPanel, window, Favorites {})
{
}

// Each missing store is replaced on its own, so a caller may give just one. The stores and both
// states are held by reference and must outlive the presenter, which the window deletes as its
// child.
PluginPickerPresenter::PluginPickerPresenter(
    SourcePanelState& sourcePanel, ChainPanelState& chainPanel, QWidget* window, Favorites favorites)
    : QObject(window)
    , sourcePanel_(sourcePanel)
    , chainPanel_(chainPanel)
    , window_(window)
    , effectFavorites_(favorites.effects ? *favorites.effects : FavoritesStore::plugins())
    , instrumentFavorites_(favorites.instruments ? *favorites.instruments : FavoritesStore::instruments())
{
    connect(&chainPanel_, &ChainPanelState::pluginPickerTargetChanged, this, &PluginPickerPresenter::followEffectTarget);
    connect(&sourcePanel_, &SourcePanelState::showInstrumentPickerChanged, this,
        &PluginPickerPresenter::followInstrumentRequest);
    // The signals tell of changes only; a request that already stands at construction is picked up
    // here.
    followEffectTarget();
    followInstrumentRequest();
}

PluginPickerView* PluginPickerPresenter::sheet(PluginDescriptor::Kind kind) const
{
    return kind == PluginDescriptor::Kind::instrument ? instrumentSheet_.data() : effectSheet_.data();
}

// Returns the pointer by reference, so that show and hide can set and clear the member itself.
QPointer<PluginPickerView>& PluginPickerPresenter::sheetOf(PluginDescriptor::Kind kind)
{
    return kind == PluginDescriptor::Kind::instrument ? instrumentSheet_ : effectSheet_;
}

void PluginPickerPresenter::followEffectTarget()
{
    // Another target while the sheet is up keeps the sheet: the choice goes
    // to the target of the moment it is made.
    if (chainPanel_.pluginPickerTarget())
        show(PluginDescriptor::Kind::effect);
    else
        hide(PluginDescriptor::Kind::effect);
}

void PluginPickerPresenter::followInstrumentRequest()
{
    if (sourcePanel_.showInstrumentPicker())
        show(PluginDescriptor::Kind::instrument);
    else
        hide(PluginDescriptor::Kind::instrument);
}

void PluginPickerPresenter::show(PluginDescriptor::Kind kind)
{
    QPointer<PluginPickerView>& sheet = sheetOf(kind);
    if (sheet)
        return;
    const bool isInstrument = kind == PluginDescriptor::Kind::instrument;
    // The callbacks start empty because the two kinds report to states of different types; the
    // branches below fill them.
    PluginPickerModel::Setup setup {
        .kind = kind,
        .tabKey = isInstrument ? instrumentTabKey : effectTabKey,
        .favorites = isInstrument ? instrumentFavorites_ : effectFavorites_,
        .onSelect = {},
        .onCancel = {},
    };
    if (isInstrument) {
        setup.onSelect = sourcePanel_.guarded(
            [](SourcePanelState& live, const PluginDescriptor& chosen) { live.pickInstrument(chosen); });
        setup.onCancel = sourcePanel_.guarded([](SourcePanelState& live) { live.setShowInstrumentPicker(false); });
    } else {
        setup.onSelect = chainPanel_.guarded(
            [](ChainPanelState& live, const PluginDescriptor& chosen) { live.pickPlugin(chosen); });
        setup.onCancel = chainPanel_.guarded(&ChainPanelState::cancelPluginPicker);
    }
    // Stored before present runs, so a request that arrives meanwhile finds a sheet and opens no
    // second one.
    sheet = new PluginPickerView(std::move(setup), window_);
    // The chain panel supplies the descriptors for both kinds, instruments included.
    sheet->present(chainPanel_.pluginPickerDescriptors(kind));
}

void PluginPickerPresenter::hide(PluginDescriptor::Kind kind)
{
    QPointer<PluginPickerView>& sheet = sheetOf(kind);
    if (!sheet)
        return;
    // Quietly: the state already knows. Later, as the sheet may be the one
    // reporting the choice or the cancel that brought us here.
    sheet->hide();
    sheet->deleteLater();
    // Cleared now and not when the deletion runs, so a new request before then builds a fresh
    // sheet instead of finding the dying one.
    sheet.clear();
}
