#pragma once

class CommandRegistry;

// The commands that choose a preference of how values are shown: "LFO in
// Hertz" and "LFO in Seconds" (the preference "lfoRateInSeconds"), the one in
// use checked. Main thread only.
namespace PreferenceCommands {

// Registers them over the preference store shared now; `commands` is
// refreshed whenever one of its preferences changes, whoever writes it.
void registerIn(CommandRegistry& commands);

} // namespace PreferenceCommands
