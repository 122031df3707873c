#pragma once

#include "app/parameters/Binding.h"
#include "chain/modules/GranularScale.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class PluginModuleInstance;

// What the Granular module's panel shows, without widgets: its four titled
// sections of parameter names (three cells to a row), the quantize mode and
// the "Custom Notes" mask, both read from the slot's backend through the
// module's own parameter table (a built-in module's row index is its
// parameter identifier). "Custom Notes" is a hidden parameter, never on the
// tracked list: the mask reaches it by index. Main thread only.
struct GranularPanelRules {
    static constexpr int cellsPerRow = 3;

    struct Section {
        QString title;
        std::vector<std::vector<QString>> rows;
    };
    static const std::vector<Section>& sections();

    // The index of the Granular row named exactly `name`, also its identifier.
    static std::optional<int> definitionIndex(const QString& name);

    // "Quantize" read from the backend: off without the row, a backend or a value.
    static GranularProcessor::Quantize quantizeMode(const PluginModuleInstance& slot);
    // The "Scale" card is dimmed and takes no input unless quantizing to a scale.
    static bool isDimmed(const QString& name, GranularProcessor::Quantize mode);

    // The 12-bit mask of "Custom Notes": reads the value (0 without a backend);
    // a write stores it when a backend exists and always raises the slot's
    // parameterRevision. None without the row. Holds the slot weakly.
    static std::optional<Binding<int>> customNotesMask(const std::shared_ptr<PluginModuleInstance>& slot);
};
