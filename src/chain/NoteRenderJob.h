#pragma once

#include "core/AudioBuffer.h"
#include "midi/NoteEvent.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <vector>

// Renders an instrument playing one note or a sequence of note events. Made on the
// main thread by its backend, then used by the one render task that owns it;
// `prepareToRender` is entered and finished on that task's executor, the renders
// process on the calling thread.
class NoteRenderJob {
public:
    virtual ~NoteRenderJob() = default;

    // The normalised values the note render starts from.
    virtual std::map<uint64_t, double> startingValues() const = 0;

    // A note-on at time 0 and its note-off at `seconds`, rendered for `seconds`:
    // renderEvents with those two events. Fails by throwing an exception derived from
    // std::exception. Called on a render thread.
    virtual AudioBufferPtr renderNote(int pitch, int velocity, double seconds, double tempo, double sampleRate);

    // Events (velocity 0 is a note-off) rendered for `seconds`. Fails by throwing an
    // exception derived from std::exception. Called on a render thread.
    virtual AudioBufferPtr renderEvents(const std::vector<NoteEvent>& events, double seconds, double tempo,
        double sampleRate) = 0;

    // Nothing to prepare by default.
    virtual QCoro::Task<> prepareToRender(double sampleRate, double tempo);
};
