#include "chain/PluginModuleInstance.h"

#include "core/AlertPresenter.h"
#include "chain/DefaultConfigurations.h"
#include "chain/ParameterDefinition.h"
#include "chain/PluginBackend.h"
#include "chain/PluginBackendFactory.h"
#include "core/AppSettings.h"
#include "core/NotificationHub.h"
#include "midi/MIDIFileError.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <variant>

namespace {

bool sameSource(const PluginDescriptor::Source& a, const PluginDescriptor::Source& b)
{
    if (a.index() != b.index())
        return false;
    if (const auto* unit = std::get_if<PluginDescriptor::AudioUnitSource>(&a))
        return unit->component == std::get<PluginDescriptor::AudioUnitSource>(b).component;
    if (const auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&a)) {
        const auto& other = std::get<PluginDescriptor::VST3Source>(b);
        return vst3->bundleURL == other.bundleURL && vst3->classID == other.classID;
    }
    return std::get<ModuleType>(a) == std::get<ModuleType>(b);
}

bool sameDescriptor(const std::optional<PluginDescriptor>& a, const std::optional<PluginDescriptor>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->id == b->id && a->name == b->name && a->manufacturer == b->manufacturer && a->format == b->format
        && a->kind == b->kind && sameSource(a->source, b->source);
}

TrackedParameter newTrackedParameter(uint64_t id, std::string name, bool isIncluded)
{
    return { id, std::move(name), isIncluded, std::nullopt, 0.5, false };
}

// The bytes of a file the user chose, or the reason it cannot be used. The file is
// read whole only when it is a plain file whose first bytes are those of a
// standard MIDI file (checked first, so a large sound file is "not a MIDI file")
// and that lies within the reader's size limit.
std::variant<QByteArray, QString> readMIDIFileBytes(const QString& filePath)
{
    const QString unreadable = QStringLiteral("The file could not be read.");
    const QFileInfo info(filePath);
    if (!info.isFile())
        return unreadable;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    if (file.read(4) != QByteArrayLiteral("MThd"))
        return MIDIFileError(MIDIFileError::Case::notAMIDIFile).message();
    if (info.size() > MIDISequence::maxFileBytes)
        return MIDIFileError(MIDIFileError::Case::tooLarge).message();
    if (!file.seek(0))
        return unreadable;
    // One byte beyond the limit shows a file that grew since it was measured.
    QByteArray bytes = file.read(MIDISequence::maxFileBytes + 1);
    if (bytes.size() > MIDISequence::maxFileBytes)
        return MIDIFileError(MIDIFileError::Case::tooLarge).message();
    if (file.error() != QFileDevice::NoError)
        return unreadable;
    return bytes;
}

} // namespace

PluginModuleInstance::PluginModuleInstance(QObject* parent)
    : QObject(parent)
{
}

PluginModuleInstance::~PluginModuleInstance() = default;

template <typename Value, typename Signal>
bool PluginModuleInstance::assign(Value& field, Value value, Signal signal)
{
    if (field == value)
        return false;
    field = std::move(value);
    emit(this->*signal)();
    return true;
}

void PluginModuleInstance::callOnChainChange()
{
    if (onChainChange_) {
        // A copy: the action may replace itself.
        const std::function<void()> action = onChainChange_;
        action();
    }
}

void PluginModuleInstance::setDescriptor(std::optional<PluginDescriptor> descriptor)
{
    if (!sameDescriptor(descriptor_, descriptor)) {
        descriptor_ = std::move(descriptor);
        emit descriptorChanged();
    }
    callOnChainChange();
}

void PluginModuleInstance::setEnabled(bool enabled)
{
    assign(isEnabled_, enabled, &PluginModuleInstance::enabledChanged);
    callOnChainChange();
}

void PluginModuleInstance::setConfiguring(bool configuring)
{
    assign(isConfiguring_, configuring, &PluginModuleInstance::configuringChanged);
}

void PluginModuleInstance::setTrackedParameters(std::vector<TrackedParameter> parameters)
{
    assign(trackedParameters_, std::move(parameters), &PluginModuleInstance::trackedParametersChanged);
    NotificationHub::shared().postLfoConnectionsMayHaveChanged();
}

void PluginModuleInstance::setLoading(bool loading)
{
    assign(isLoading_, loading, &PluginModuleInstance::loadingChanged);
}

void PluginModuleInstance::setLoadError(std::optional<std::string> error)
{
    assign(loadError_, std::move(error), &PluginModuleInstance::loadErrorChanged);
}

void PluginModuleInstance::setEditorWindowOpen(bool open)
{
    if (assign(isEditorWindowOpen_, open, &PluginModuleInstance::editorWindowOpenChanged) && backend_)
        backend_->setEditorAudioRunning(open);
}

void PluginModuleInstance::setFeedbackIterations(double iterations)
{
    assign(feedbackIterations_, iterations, &PluginModuleInstance::feedbackIterationsChanged);
}

void PluginModuleInstance::setIterationDeviation(double deviation)
{
    assign(iterationDeviation_, deviation, &PluginModuleInstance::iterationDeviationChanged);
}

void PluginModuleInstance::setLoopBackTo(int slotNumber)
{
    assign(loopBackTo_, slotNumber, &PluginModuleInstance::loopBackToChanged);
    callOnChainChange();
}

void PluginModuleInstance::setLoopIterations(double iterations)
{
    assign(loopIterations_, iterations, &PluginModuleInstance::loopIterationsChanged);
}

void PluginModuleInstance::setParameterRevision(int revision)
{
    assign(parameterRevision_, revision, &PluginModuleInstance::parameterRevisionChanged);
}

void PluginModuleInstance::setNotePitch(double pitch)
{
    assign(notePitch_, pitch, &PluginModuleInstance::notePitchChanged);
}

void PluginModuleInstance::setNoteVelocity(double velocity)
{
    assign(noteVelocity_, velocity, &PluginModuleInstance::noteVelocityChanged);
}

void PluginModuleInstance::setEvolvePitch(bool evolve)
{
    assign(evolvePitch_, evolve, &PluginModuleInstance::evolvePitchChanged);
}

void PluginModuleInstance::setEvolveVelocity(bool evolve)
{
    assign(evolveVelocity_, evolve, &PluginModuleInstance::evolveVelocityChanged);
}

void PluginModuleInstance::setNoteLength(LFOSyncValue length)
{
    assign(noteLength_, length, &PluginModuleInstance::noteLengthChanged);
}

void PluginModuleInstance::setPlaysMIDIFile(bool plays)
{
    assign(playsMIDIFile_, plays, &PluginModuleInstance::playsMIDIFileChanged);
}

void PluginModuleInstance::setMIDISequence(std::optional<MIDISequence> sequence)
{
    assign(midiSequence_, std::move(sequence), &PluginModuleInstance::midiSequenceChanged);
}

void PluginModuleInstance::setMIDILoop(bool loop)
{
    assign(midiLoop_, loop, &PluginModuleInstance::midiLoopChanged);
}

void PluginModuleInstance::setMIDIIsEdited(bool edited)
{
    assign(midiIsEdited_, edited, &PluginModuleInstance::midiIsEditedChanged);
}

void PluginModuleInstance::setMIDITranspose(double semitones)
{
    assign(midiTranspose_, semitones, &PluginModuleInstance::midiTransposeChanged);
}

void PluginModuleInstance::setMissingPluginData(std::optional<MissingPluginData> data)
{
    assign(missingPluginData_, std::move(data), &PluginModuleInstance::missingPluginDataChanged);
}

// ---- Editor window (not built yet)

void PluginModuleInstance::openEditorWindow() { }

void PluginModuleInstance::closeEditorWindow(bool)
{
    setEditorWindowOpen(false);
}

void PluginModuleInstance::stopConfigureMonitor() { }

// ---- Loading

QCoro::Task<> PluginModuleInstance::load(PluginDescriptor descriptor, bool openEditor)
{
    // The slot may go away while the backend is being made: after the await only
    // `self` is trusted.
    const QPointer<PluginModuleInstance> self(this);
    const uint64_t tag = ++loadTag_;

    setLoading(true);
    setLoadError(std::nullopt);
    setConfiguring(false);
    stopConfigureMonitor();
    if (backend_)
        backend_->removeParameterEditHandler();
    closeEditorWindow(false);

    std::shared_ptr<PluginBackend> backend;
    std::optional<std::string> failure;
    try {
        backend = co_await makePluginBackend(descriptor);
    } catch (const std::exception& error) {
        failure = error.what();
    }

    if (!self || self->loadTag_ != tag) {
        // Overtaken: a later load or an unload owns the slot now. The backend made
        // here is released with this frame, on the main thread.
        co_return;
    }
    if (failure) {
        setLoadError(std::move(failure));
        setLoading(false);
        co_return;
    }

    setDescriptor(std::move(descriptor));
    backend_ = std::move(backend);
    instrumentStartJudged_ = false;
    silentNoticeShown_ = false;
    backend_->setParameterListHandlers([slot = QPointer<PluginModuleInstance>(this)](bool titlesChanged) {
        if (slot)
            slot->parameterListDidChange(titlesChanged);
    });

    std::vector<TrackedParameter> generic;
    for (const PluginParameterInfo& parameter : backend_->genericEditorParameters())
        generic.push_back(newTrackedParameter(parameter.id, parameter.name, parameter.isIncluded));
    setTrackedParameters(std::move(generic));
    if (auto stored = DefaultConfigurations::trackingList(*descriptor_, *backend_))
        setTrackedParameters(std::move(*stored));

    setEnabled(true);
    setMissingPluginData(std::nullopt);
    if (openEditor && !isEditorWindowOpen_)
        openEditorWindow();
    setLoading(false);
}

void PluginModuleInstance::unload()
{
    // A load still under way must not fill the slot afterwards.
    ++loadTag_;
    setLoading(false);

    setConfiguring(false);
    stopConfigureMonitor();
    if (backend_)
        backend_->removeParameterEditHandler();
    closeEditorWindow(false);
    backend_.reset();
    setDescriptor(std::nullopt);
    setTrackedParameters({});
    setEnabled(false);
    setLoadError(std::nullopt);
    setMissingPluginData(std::nullopt);
}

// ---- Rendering

std::optional<PreparedPluginRender> PluginModuleInstance::prepareRender(const std::vector<LFOCurve>& curves,
    bool singlePass, double deviation, double quarterNoteSeconds) const
{
    if (!backend_)
        return std::nullopt;
    std::vector<uint64_t> parameterIDs;
    for (const TrackedParameter& parameter : trackedParameters_) {
        if (parameter.isIncluded)
            parameterIDs.push_back(parameter.id);
    }
    std::shared_ptr<PluginRenderJob> job
        = backend_->makeRenderJob(parameterIDs, deviation, modulationSetup(curves, quarterNoteSeconds));
    if (!job)
        return std::nullopt;
    return PreparedPluginRender { std::move(job), singlePass ? 1 : effectiveIterations(feedbackIterations_),
        iterationDeviation_, std::move(parameterIDs) };
}

ModulationSetup PluginModuleInstance::modulationSetup(const std::vector<LFOCurve>& curves,
    double quarterNoteSeconds) const
{
    ModulationSetup setup;
    setup.quarterNoteSeconds = quarterNoteSeconds;
    for (const TrackedParameter& parameter : trackedParameters_) {
        if (!parameter.lfoIndex || *parameter.lfoIndex < 0 || static_cast<size_t>(*parameter.lfoIndex) >= curves.size())
            continue;
        if (parameter.lfoAmount == 0)
            continue;
        if (backend_ && !backend_->isModulatable(parameter.id))
            continue;
        setup.items.push_back({ parameter.id, curves[static_cast<size_t>(*parameter.lfoIndex)], parameter.lfoAmount,
            parameter.lfoBipolar });
    }
    return setup;
}

int PluginModuleInstance::effectiveIterations(double setting)
{
    const double rounded = roundHalfAwayFromZero(setting);
    if (!(rounded >= 2))
        return 1;
    return static_cast<int>(std::min(rounded, static_cast<double>(AppSettings::maxFeedbackIterations())));
}

// ---- Titles and texts

std::string PluginModuleInstance::displayName() const
{
    if (descriptor_)
        return descriptor_->name;
    if (missingPluginData_ && missingPluginData_->identityName)
        return "Missing: " + *missingPluginData_->identityName;
    return "Choose Plugin…";
}

std::string PluginModuleInstance::displayValue(uint64_t parameterID) const
{
    if (backend_) {
        if (std::optional<std::string> text = backend_->displayString(parameterID); text && !text->empty())
            return *text;
    }
    double value = backend_ ? backend_->normalizedValue(parameterID).value_or(0) : 0;
    if (!std::isfinite(value))
        value = 0;
    return std::to_string(static_cast<long long>(roundHalfAwayFromZero(value * 100))) + "%";
}

bool PluginModuleInstance::hasPluginEditor() const
{
    if (!descriptor_ || descriptor_->format == PluginDescriptor::Format::module)
        return false;
    return backend_ ? backend_->hasEditor() : true;
}

bool PluginModuleInstance::isAudioUnit() const
{
    return descriptor_ && descriptor_->format == PluginDescriptor::Format::au;
}

void PluginModuleInstance::parameterListDidChange(bool titlesChanged)
{
    if (titlesChanged && backend_) {
        std::unordered_map<uint64_t, std::string> names;
        for (const PluginParameterInfo& parameter : backend_->parameters())
            names.try_emplace(parameter.id, parameter.name);
        std::vector<TrackedParameter> renamed = trackedParameters_;
        for (TrackedParameter& parameter : renamed) {
            const auto found = names.find(parameter.id);
            if (found != names.end())
                parameter.name = found->second;
        }
        setTrackedParameters(std::move(renamed));
    }
    setParameterRevision(parameterRevision_ + 1);
}

// ---- Tracking list

int PluginModuleInstance::untrackedParameterCount() const
{
    if (!backend_)
        return 0;
    int count = 0;
    for (const PluginParameterInfo& parameter : backend_->parameters()) {
        const bool tracked = std::any_of(trackedParameters_.begin(), trackedParameters_.end(),
            [&](const TrackedParameter& entry) { return entry.id == parameter.id; });
        if (!tracked)
            ++count;
    }
    return count;
}

void PluginModuleInstance::trackAllParameters(bool isIncluded)
{
    if (!backend_)
        return;
    for (const PluginParameterInfo& parameter : backend_->parameters()) {
        const bool tracked = std::any_of(trackedParameters_.begin(), trackedParameters_.end(),
            [&](const TrackedParameter& entry) { return entry.id == parameter.id; });
        if (tracked)
            continue;
        std::vector<TrackedParameter> list = trackedParameters_;
        list.push_back(newTrackedParameter(parameter.id, parameter.name, isIncluded));
        setTrackedParameters(std::move(list));
    }
}

void PluginModuleInstance::untrackParameter(uint64_t parameterID)
{
    std::vector<TrackedParameter> list = trackedParameters_;
    std::erase_if(list, [&](const TrackedParameter& entry) { return entry.id == parameterID; });
    setTrackedParameters(std::move(list));
}

bool PluginModuleInstance::changeTrackedParameter(uint64_t parameterID,
    const std::function<void(TrackedParameter&)>& change)
{
    std::vector<TrackedParameter> list = trackedParameters_;
    const auto found = std::find_if(list.begin(), list.end(),
        [&](const TrackedParameter& entry) { return entry.id == parameterID; });
    if (found == list.end())
        return false;
    change(*found);
    setTrackedParameters(std::move(list));
    return true;
}

void PluginModuleInstance::setIncluded(bool isIncluded, uint64_t parameterID)
{
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.isIncluded = isIncluded; });
}

void PluginModuleInstance::setLFOIndex(std::optional<int> lfoIndex, uint64_t parameterID)
{
    if (lfoIndex && backend_ && !backend_->isModulatable(parameterID))
        return;
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoIndex = lfoIndex; });
}

void PluginModuleInstance::setLFOAmount(double amount, uint64_t parameterID)
{
    const double clamped = std::clamp(amount, -1.0, 1.0);
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoAmount = clamped; });
}

void PluginModuleInstance::setLFOBipolar(bool bipolar, uint64_t parameterID)
{
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoBipolar = bipolar; });
}

void PluginModuleInstance::saveDefaultConfiguration(PreferenceStore* store) const
{
    if (!descriptor_ || !backend_)
        return;
    const std::optional<std::string> key = DefaultConfigurations::key(*descriptor_, *backend_);
    if (!key)
        return;
    std::vector<DefaultConfigurations::Entry> entries;
    for (const TrackedParameter& parameter : trackedParameters_)
        entries.push_back({ parameter.id, parameter.name, parameter.isIncluded });
    DefaultConfigurations(store).save(entries, *key);
}

// ---- Note, MIDI and presets

bool PluginModuleInstance::usesMIDISequence() const
{
    return playsMIDIFile_ && midiSequence_.has_value();
}

bool PluginModuleInstance::hasEditedMIDINotes() const
{
    return midiIsEdited_ && midiSequence_ && !midiSequence_->notes.empty();
}

bool PluginModuleInstance::importMIDIFile(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString fileName = info.fileName();
    if (hasEditedMIDINotes()) {
        const Alert question { Alert::Style::warning, QStringLiteral("Replace your MIDI notes?"),
            QStringLiteral("The notes of this instrument were made or changed in the MIDI editor. Importing ")
                + fileName + QStringLiteral(" replaces them."),
            { QStringLiteral("Replace"), QStringLiteral("Cancel") } };
        if (runAlert(question) != 0)
            return false;
    }

    // The name drops the last extension only, as "Groove.take2.mid" → "Groove.take2".
    QString name = info.completeBaseName();
    if (name.isEmpty())
        name = fileName;

    QString failure;
    std::variant<QByteArray, QString> bytes = readMIDIFileBytes(filePath);
    std::optional<MIDISequence> sequence;
    if (const auto* reason = std::get_if<QString>(&bytes)) {
        failure = *reason;
    } else {
        try {
            sequence = MIDISequence::readMIDIFile(std::get<QByteArray>(bytes), name);
        } catch (const MIDIFileError& error) {
            failure = error.message();
        }
    }
    if (!sequence) {
        runAlert({ Alert::Style::warning, QStringLiteral("Can't use ") + fileName, failure, {} });
        return false;
    }

    setMIDISequence(std::move(sequence));
    NotificationHub::shared().postMidiSequenceChanged(this);
    setMIDIIsEdited(false);
    setPlaysMIDIFile(true);
    return true;
}

bool PluginModuleInstance::clearMIDISequence()
{
    if (hasEditedMIDINotes()) {
        const Alert question { Alert::Style::warning, QStringLiteral("Remove all MIDI notes?"),
            QStringLiteral("These notes were made or changed in the MIDI editor and exist nowhere else. Removing them "
                           "cannot be undone. To keep them, cancel and use File > Export MIDI File… first."),
            { QStringLiteral("Remove"), QStringLiteral("Cancel") } };
        if (runAlert(question) != 0)
            return false;
    }
    setMIDISequence(std::nullopt);
    NotificationHub::shared().postMidiSequenceChanged(this);
    setMIDIIsEdited(false);
    return true;
}

std::optional<std::string> PluginModuleInstance::presetFileExtension() const
{
    if (!backend_ || !descriptor_)
        return std::nullopt;
    switch (descriptor_->format) {
    case PluginDescriptor::Format::au:
        return "aupreset";
    case PluginDescriptor::Format::vst3:
        return "vstpreset";
    case PluginDescriptor::Format::module:
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> PluginModuleInstance::presetData() const
{
    // Nothing of the slot is read after the await: it may be gone by then.
    const std::optional<std::string> extension = presetFileExtension();
    const std::shared_ptr<PluginBackend> backend = backend_;
    if (!backend || !extension)
        co_return std::nullopt;
    if (*extension == "vstpreset")
        co_return co_await backend->vstPresetData();
    co_return co_await backend->auPresetData();
}
