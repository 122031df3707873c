/*
 * Reads the panel's texts, flags and knob bindings from the slot on each call and passes edits
 * back to it. Most knob writes go straight to the slot, but the loop target passes through
 * setLoopBack, which needs the slot's place in the chain and the chain's loop count. Preference
 * changes arrive by signal, refresh the cached limit and clamp the slot before listeners hear of
 * them. The few view flags kept here emit their signals only on a real change.
 */
#include "app/parameters/ParameterPanelModel.h"

#include "chain/ModuleStore.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const char* const maxIterationsKey = "maxFeedbackIterations";

// Half away from zero; non-finite values give 0.
int rounded(double value)
{
    // Converting a NaN to int is undefined, and std::clamp would let one through.
    if (!std::isfinite(value))
        return 0;
    // The limits fit a 32-bit int, so the conversion cannot overflow however large the value is.
    return static_cast<int>(std::clamp(std::round(value), -1e9, 1e9));
}

// A knob without modulation ring.
ParameterPanelModel::LoopKnob loopKnob(
    Binding<double> value, double lower, double upper, double defaultValue, QString text, bool isEnabled)
{
    return { KnobBindings { std::move(value), lower, upper, defaultValue, std::nullopt, std::nullopt },
        std::move(text), isEnabled };
}

} // namespace

ParameterPanelModel::ParameterPanelModel(
    std::shared_ptr<PluginModuleInstance> slot, ModuleStore* store, QObject* parent)
    : QObject(parent)
    , slot_(std::move(slot))
    , store_(store)
    , maxIterations_(storedMaxIterations())
{
    connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, this, &ParameterPanelModel::preferenceDidChange);
}

ParameterPanelModel::~ParameterPanelModel() { endConfigure(); }

int ParameterPanelModel::storedMaxIterations()
{
    const std::optional<long long> stored = AppSettings::readInteger(maxIterationsKey);
    // Clamped while still a long long, so narrowing to int cannot wrap. Zero and negative values
    // survive here; upperIterations and clampIterationsToPreference apply their own lower limits.
    return stored ? static_cast<int>(std::clamp<long long>(*stored, -1'000'000, 1'000'000)) : 10;
}

void ParameterPanelModel::preferenceDidChange(const QString& key)
{
    // The store's signal carries the key that changed, so changes of other preferences end here.
    if (key != QLatin1String(maxIterationsKey))
        return;
    const int stored = storedMaxIterations();
    if (stored == maxIterations_)
        return;
    maxIterations_ = stored;
    // The slot is clamped before the signal, so a listener that rebuilds its knobs already reads
    // the reduced iteration counts.
    clampIterationsToPreference();
    emit maxIterationsChanged();
}

// ---- Contents

QString ParameterPanelModel::title() const { return QString::fromStdString(slot_->displayName()); }

std::optional<QString> ParameterPanelModel::loadError() const
{
    if (!slot_->loadError())
        return std::nullopt;
    return QString::fromStdString(*slot_->loadError());
}

bool ParameterPanelModel::showsNoteControls() const
{
    // A slot without a descriptor counts as no instrument and therefore gets the loop controls.
    return slot_->descriptor() && slot_->descriptor()->kind == PluginDescriptor::Kind::instrument;
}

bool ParameterPanelModel::showsLoopControls() const { return !showsNoteControls(); }

std::optional<ModuleType> ParameterPanelModel::builtInType(const PluginModuleInstance& slot)
{
    if (!slot.descriptor())
        return std::nullopt;
    if (const auto* type = std::get_if<ModuleType>(&slot.descriptor()->source))
        return *type;
    return std::nullopt;
}

bool ParameterPanelModel::showsResponseCurve() const
{
    const std::optional<ModuleType> type = builtInType(*slot_);
    // An empty optional equals neither type, so a slot that holds no built-in module shows no
    // curve.
    return type == ModuleType::filter || type == ModuleType::eq;
}

bool ParameterPanelModel::showsButtonRow() const { return slot_->hasPluginEditor(); }

ParameterPanelModel::EmptyListText ParameterPanelModel::emptyListText() const
{
    if (!slot_->trackedParameters().empty())
        return EmptyListText::none;
    // The order matters: a built-in module that has an editor gets the Configure hint, not the
    // text that it has no parameters.
    if (slot_->hasPluginEditor())
        return EmptyListText::useConfigure;
    if (slot_->descriptor() && slot_->descriptor()->format == PluginDescriptor::Format::module)
        return EmptyListText::moduleHasNone;
    return EmptyListText::pluginHasNone;
}

QString ParameterPanelModel::text(EmptyListText which)
{
    switch (which) {
    case EmptyListText::none:
        return {};
    case EmptyListText::useConfigure:
        return QStringLiteral("None yet -- use Configure to learn some.");
    case EmptyListText::moduleHasNone:
        return QStringLiteral("This module has no parameters.");
    case EmptyListText::pluginHasNone:
        return QStringLiteral("This plugin has no parameters.");
    }
    return {};
}

// ---- Feedback and loop controls

std::optional<int> ParameterPanelModel::slotIndex() const
{
    if (!store_)
        return std::nullopt;
    const ModuleStore::Slots& chain = store_->plugins();
    // Empty places are skipped in the comparison but still counted: in a chain of A, empty, B the
    // index of B is 2.
    for (size_t index = 0; index < chain.size(); ++index)
        if (chain[index] && chain[index]->id() == slot_->id())
            return static_cast<int>(index);
    return std::nullopt;
}

// Never below 2, so the knobs that start at 1 keep a range of some width even when the preference
// is 0 or 1.
double ParameterPanelModel::upperIterations() const { return std::max(2.0, static_cast<double>(maxIterations_)); }

ParameterPanelModel::LoopKnob ParameterPanelModel::feedbackKnob() const
{
    // The bindings hold a bare pointer, so they must not outlive the slot. They read the live
    // value, while the text is fixed when the knob is built and needs a fresh LoopKnob after a
    // change.
    PluginModuleInstance* slot = slot_.get();
    return loopKnob({ [slot] { return slot->feedbackIterations(); },
                        [slot](double value) { slot->setFeedbackIterations(value); } },
        1, upperIterations(), 1, QString::number(rounded(slot->feedbackIterations())), true);
}

ParameterPanelModel::LoopKnob ParameterPanelModel::deviationKnob() const
{
    // Deviation is enabled from two rounded iterations on: 1.4 rounds to 1 and disables the knob,
    // 1.5 rounds to 2 and enables it.
    PluginModuleInstance* slot = slot_.get();
    return loopKnob({ [slot] { return slot->iterationDeviation(); },
                        [slot](double value) { slot->setIterationDeviation(value); } },
        0, 1, 0.1, QString::asprintf("%.0f%%", slot->iterationDeviation() * 100),
        rounded(slot->feedbackIterations()) >= 2);
}

ParameterPanelModel::LoopKnob ParameterPanelModel::loopBackKnob()
{
    PluginModuleInstance* slot = slot_.get();
    // At index 3 the knob runs 0…3, where 0 means no loop and shows as a dash. Indexes 0 and 1, or
    // a slot outside the chain, get 0…1 so the range is never empty; the first slot and one
    // outside the chain are also disabled.
    const std::optional<int> position = slotIndex();
    const int target = slot->loopBackTo();
    return loopKnob({ [slot] { return static_cast<double>(slot->loopBackTo()); },
                        [this](double value) { setLoopBack(value); } },
        0, position && *position >= 2 ? static_cast<double>(*position) : 1.0, 0,
        target == 0 ? QStringLiteral("-") : QString::number(target), position && *position > 0);
}

ParameterPanelModel::LoopKnob ParameterPanelModel::loopIterationsKnob() const
{
    PluginModuleInstance* slot = slot_.get();
    // The binding reads the stored count, but the text shows the effective one, so the two may
    // differ. The knob is enabled only while a loop target is set.
    return loopKnob({ [slot] { return slot->loopIterations(); },
                        [slot](double value) { slot->setLoopIterations(value); } },
        1, upperIterations(), 1, QString::number(slot->effectiveLoopIterations()), slot->loopBackTo() != 0);
}

void ParameterPanelModel::setLoopBack(double value)
{
    const std::optional<int> position = slotIndex();
    if (!position)
        return;
    // At index 2 a knob value of 2.6 rounds to 3 and is cut to 2, while 0.4 rounds to 0 and
    // removes the loop. Negative values also end as 0.
    const int target = std::min(*position, rounded(value));
    const int wanted = target >= 1 ? target : 0;
    // Comes before the limit check, so repeating the present target neither writes to the slot nor
    // raises the alert.
    if (wanted == slot_->loopBackTo())
        return;
    // Moving or removing a loop is always allowed; only a new one counts.
    if (target > 0 && slot_->loopBackTo() == 0 && store_ && store_->loopCount() >= maximumLoops) {
        // A knob drag can call this many times while the limit is reached; the signal goes out
        // once until the alert is dismissed.
        if (!showsMaxLoopsAlert_) {
            showsMaxLoopsAlert_ = true;
            emit showsMaxLoopsAlertChanged();
        }
        return;
    }
    // The slot tells the chain through the action the chain installed.
    slot_->setLoopBackTo(wanted);
}

void ParameterPanelModel::dismissMaxLoopsAlert()
{
    if (!showsMaxLoopsAlert_)
        return;
    showsMaxLoopsAlert_ = false;
    emit showsMaxLoopsAlertChanged();
}

Alert ParameterPanelModel::maxLoopsAlert()
{
    return Alert(Alert::Style::warning, QStringLiteral("Max loops reached"),
        QStringLiteral("The effect chain can have at most %1 loops.").arg(maximumLoops));
}

void ParameterPanelModel::clampIterationsToPreference()
{
    // A preference of 0 or less still leaves one iteration. With a preference of 4, a slot at 7.5
    // drops to 4 and one at 3 keeps its value, since this only ever lowers.
    const double most = std::max(1, maxIterations_);
    slot_->setFeedbackIterations(std::min(most, slot_->feedbackIterations()));
    slot_->setLoopIterations(std::min(most, slot_->loopIterations()));
}

// ---- Tracked parameters

void ParameterPanelModel::setSelectedCurveDot(std::optional<int> dot)
{
    if (dot == selectedCurveDot_)
        return;
    selectedCurveDot_ = dot;
    emit selectedCurveDotChanged();
}

std::set<QString> ParameterPanelModel::highlightedParameterNames() const
{
    if (!selectedCurveDot_)
        return {};
    // chorus merely stands for "no built-in type" here: it falls to the default case and
    // highlights nothing.
    switch (builtInType(*slot_).value_or(ModuleType::chorus)) {
    case ModuleType::eq: {
        // The dot is the handle id of the response curve, so dot 3 gives "3 Freq", "3 Gain", "3 Q"
        // and "3 Type". The spelling must match the names in the parameter table.
        const QString band = QString::number(*selectedCurveDot_);
        return { band + " Freq", band + " Gain", band + " Q", band + " Type" };
    }
    case ModuleType::filter:
        return { QStringLiteral("Cutoff"), QStringLiteral("Resonance") };
    default:
        return {};
    }
}

void ParameterPanelModel::toggleConfigure()
{
    if (slot_->configureMode().isActive()) {
        endConfigure();
        return;
    }
    slot_->configureMode().begin();
}

void ParameterPanelModel::endConfigure()
{
    // Also runs from the destructor, whether or not configure mode was ever begun. The click
    // monitor and the backend's edit handler are released here too, and a slot may have no
    // backend.
    slot_->configureMode().setActive(false);
    slot_->configureMode().stopClickMonitor();
    if (slot_->backend())
        slot_->backend()->removeParameterEditHandler();
}

void ParameterPanelModel::confirmAddAll()
{
    const int count = slot_->tracking().untrackedParameterCount();
    if (count < 1)
        return;
    const AlertAnswer answer = presentAlert(Alert(Alert::Style::warning,
        QStringLiteral("Add %1 parameters?").arg(count),
        QStringLiteral("Every parameter on the list takes memory and time: Evolve varies it, and every render "
                       "remembers its value. With many parameters, and if you do this often, that adds up. Only add "
                       "what you need."),
        { QStringLiteral("Add All"), QStringLiteral("Cancel") },
        Alert::CheckBox { QStringLiteral("Turn on frames"), true }));
    // Button 0 is "Add All", the first title in the list; another answer tracks nothing. The tick
    // box, on at first, is passed along as the argument.
    if (answer.button == 0)
        slot_->tracking().trackAllParameters(answer.isChecked);
}

void ParameterPanelModel::removeAllTracked()
{
    // The slot announces the list change, which tells the LFO connections.
    slot_->tracking().setTrackedParameters({});
}

void ParameterPanelModel::saveAsDefault()
{
    slot_->tracking().saveDefaultConfiguration();
    if (!savedDefaultShown_) {
        savedDefaultShown_ = true;
        emit savedDefaultShownChanged();
    }
    // With this as context object, Qt drops the callback if the model is destroyed first. Each
    // save starts its own timer, so a later one may find the flag already cleared and then stays
    // silent.
    QTimer::singleShot(1500, this, [this] {
        if (savedDefaultShown_) {
            savedDefaultShown_ = false;
            emit savedDefaultShownChanged();
        }
    });
}
