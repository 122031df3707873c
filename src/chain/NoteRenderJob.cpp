/*
 * Turns a single note into a note-on and a note-off and passes them to the subclass's
 * renderEvents; default preparation finishes at once.
 */
#include "chain/NoteRenderJob.h"

AudioBufferPtr NoteRenderJob::renderNote(int pitch, int velocity, double seconds, double tempo, double sampleRate)
{
    const std::vector<NoteEvent> events { { 0.0, pitch, velocity }, { seconds, pitch, 0 } };
    return renderEvents(events, seconds, tempo, sampleRate);
}

QCoro::Task<> NoteRenderJob::prepareToRender(double, double)
{
    co_return;
}
