#pragma once

// Which tab of the source panel is shown, and so where Evolve takes its sound
// from: the loaded sample, the instrument slot, or the file browser (whose
// chosen file is evolved as a sample).
enum class SourceMode { sample, instrument, browser };
