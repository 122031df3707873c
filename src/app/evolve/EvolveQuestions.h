#pragma once

#include "core/AlertPresenter.h"
#include "engine/EvolveOptions.h"

#include <optional>

// The checks made before an Evolve or a Preview starts, and the alerts they
// show: a sound may take at most 10,000 plug-in passes and is asked about
// above 1,000; a run is asked about above 200 renders. Counts are written with
// the locale's digit grouping. Main thread (the texts read the locale).

// What a run may do given the plug-in passes one sound needs (none: the loop
// walk never ends).
enum class PassCountVerdict { start, ask, refuse };
PassCountVerdict passCountVerdict(std::optional<int> passesPerSound);

// "Too many loop iterations", with the platform's single OK button.
Alert tooManyPassesAlert();
// "<N> plugin passes per sound?" with "Evolve" and "Cancel", or for a preview
// "<N> plugin passes?" with "Preview" and "Cancel".
Alert pluginPassesQuestion(int passesPerSound, bool forPreview);
// "Make <N> renders?" with "Evolve" and "Cancel" when the options make more
// than 200 renders; none otherwise.
std::optional<Alert> renderCountQuestion(const EvolveOptions& options);
