#include "app/commands/PreferenceCommands.h"

#include "app/commands/CommandRegistry.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"

namespace PreferenceCommands {

namespace {

constexpr const char* lfoRateKey = "lfoRateInSeconds";

// Writes only a change: choosing the unit already in use changes nothing.
void chooseLFOUnit(bool inSeconds)
{
    if (AppSettings::lfoRateInSeconds() != inSeconds)
        PreferenceStore::shared().setValue(lfoRateKey, inSeconds);
}

} // namespace

void registerIn(CommandRegistry& commands)
{
    commands.add(CommandID::lfoInHertz, [] { chooseLFOUnit(false); }, {}, [] { return !AppSettings::lfoRateInSeconds(); });
    commands.add(CommandID::lfoInSeconds, [] { chooseLFOUnit(true); }, {}, [] { return AppSettings::lfoRateInSeconds(); });
    // On every preference: they change seldom, and a refresh announces only
    // what changed.
    QObject::connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, &commands, &CommandRegistry::refresh,
        Qt::UniqueConnection);
}

} // namespace PreferenceCommands
