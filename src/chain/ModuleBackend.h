#pragma once

#include "chain/ModuleType.h"
#include "chain/PluginBackend.h"

#include <memory>

// The backend of a slot that holds a built-in module: keeps the module's current
// values (keyed by parameter name), converts them to and from normalised
// positions, formats them for display and saves them as a small JSON object.
// A parameter is addressed from outside by its row's position; an id beyond the
// table addresses nothing and gets a neutral answer.
//
// Main thread only; `make` gives one that is also destroyed there.
class ModuleBackend final : public PluginBackend {
public:
    explicit ModuleBackend(ModuleType type);

    // A backend released on the main thread whichever thread lets go of it last.
    static std::shared_ptr<ModuleBackend> make(ModuleType type);

    ModuleType type() const { return type_; }
    const std::vector<ParameterDefinition>& definitions() const { return definitions_; }
    const ParameterValues& values() const { return values_; }

    QCoro::Task<std::shared_ptr<PluginEditorView>> makeEditorViewController() override;
    bool attachPreparedEditor() override { return true; }
    void closeEditor() override { }
    bool setParameterEditHandler(ParameterEditHandler) override { return false; }
    void removeParameterEditHandler() override { }

    // Makes ModuleRenderJobs from a copy of the current values.
    std::shared_ptr<const RenderJobSource> renderJobSource() override;

    std::optional<double> defaultNormalizedValue(uint64_t parameterID) const override;
    // 0 for an unknown id.
    std::optional<double> normalizedValue(uint64_t parameterID) const override;
    // A position that is not a finite number is refused.
    void setNormalizedValue(uint64_t parameterID, double value) override;
    std::optional<std::string> displayString(uint64_t parameterID) const override;

    // {"name": value, …} for every row, hidden ones included.
    std::optional<QByteArray> saveState() const override;
    // Reads such an object: each known name's value is clamped and snapped; other
    // keys are ignored and absent rows keep their value. Anything else (bad JSON,
    // another shape, a value that is not a finite number) is refused whole.
    bool loadState(const QByteArray& state) override;
    // loadState in two steps: the values a state sets, read on any thread
    // (none when it is refused), then taken in.
    static std::optional<ParameterValues> readState(const std::vector<ParameterDefinition>& definitions,
        const QByteArray& state);
    void takeValues(ParameterValues values);

    std::vector<PluginParameterInfo> genericEditorParameters() const override { return parameters(); }
    // One entry per row that is not hidden, in table order.
    std::vector<PluginParameterInfo> parameters() const override;
    bool hasEditor() const override { return true; }
    bool isModulatable(uint64_t parameterID) const override;

    void setEditorAudioRunning(bool) override { }
    bool editorIsRunning() const override { return true; }
    void setParameterListHandlers(ParameterListHandler) override { }

private:
    const ParameterDefinition* definition(uint64_t parameterID) const;
    double currentValue(const ParameterDefinition& definition) const;

    const ModuleType type_;
    const std::vector<ParameterDefinition> definitions_;
    ParameterValues values_;
};

// The display text of a value of a row: its choice, or the value in the row's unit.
std::string displayText(const ParameterDefinition& definition, double value);
