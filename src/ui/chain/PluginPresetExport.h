#pragma once

#include "chain/PluginDescriptor.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class PluginModuleInstance;

// Saving a loaded plug-in's current settings as a preset file of its own
// format (.vstpreset, .aupreset): the plug-in gives the bytes, the save panel
// proposes a folder and a name, the file is written whole or not at all, and
// the folder is remembered for the next export. Failures are told in an
// alert. Main thread only.

// The time an export stamps into the proposed file name.
using PresetExportClock = std::function<QDateTime()>;

// Starts an export of the slot's preset and returns at once; nothing for a
// slot without a backend, an empty slot or a built-in module. The names used
// are those of the plug-in in the slot now. The clock is the system's when
// empty.
void exportPluginPreset(const std::shared_ptr<PluginModuleInstance>& slot, PresetExportClock clock = {});

// The export itself, with the descriptor as it was when it started and the
// file extension without its dot. The slot is kept alive until it ends.
QCoro::Task<> runPluginPresetExport(std::shared_ptr<PluginModuleInstance> slot, PluginDescriptor descriptor,
    QString extension, PresetExportClock clock);

// One folder or file name made from a plug-in's own text: "/" and ":" become
// "-", control characters go, white space is trimmed, and the text is cut
// between whole characters as the user sees them to at most
// maxPresetPathPartLength UTF-16 units and maxPresetPathPartBytes bytes of
// UTF-8 (file names hold 255 bytes, and the date and extension follow).
// Nothing left, or only dots, gives "Preset".
QString presetPathPart(const QString& text);
inline constexpr qsizetype maxPresetPathPartLength = 100;
inline constexpr qsizetype maxPresetPathPartBytes = 200;

// ~/.vst3/presets/<maker, or "VST3" when it has none>/<name>.
QString defaultPresetFolder(const std::string& manufacturer, const std::string& name);
// The folder of the last preset written, while it is still a folder.
std::optional<QString> rememberedPresetFolder();
// "<name> yyyy-MM-dd HHmm" in the local time.
QString defaultPresetFileName(const std::string& name, const QDateTime& time);
