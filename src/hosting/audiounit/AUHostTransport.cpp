/*
 * Tells a unit where the host is in the music, through two callbacks that the unit calls while it
 * renders. The maker sets tempo and sample position through the locked setters, and the callbacks
 * turn these into beats, bars and a transport state. The position does not advance by itself, so
 * the maker has to set it before each block.
 */
#include "hosting/audiounit/AUHostTransport.h"

#include "hosting/audiounit/AudioUnit.h"

#include <cmath>

std::shared_ptr<AUHostTransport> AUHostTransport::make(double tempo, double sampleRate)
{
    // The constructor is private, so std::make_shared cannot reach it. Going through here also
    // guarantees the shared owner that install needs for weak_from_this.
    return std::shared_ptr<AUHostTransport>(new AUHostTransport(tempo, sampleRate));
}

AUHostTransport::AUHostTransport(double tempo, double sampleRate)
    : tempo_(tempo)
    , sampleRate_(sampleRate)
{
}

double AUHostTransport::tempo() const
{
    std::lock_guard guard(lock_);
    return tempo_;
}

void AUHostTransport::setTempo(double tempo)
{
    std::lock_guard guard(lock_);
    tempo_ = tempo;
}

double AUHostTransport::samples() const
{
    std::lock_guard guard(lock_);
    return samples_;
}

void AUHostTransport::setSamples(double samples)
{
    std::lock_guard guard(lock_);
    samples_ = samples;
}

// At 120 beats per minute and 48000 frames per second a beat lasts 24000 frames. Sample 60000 is
// then beat 2.5, with 12000 frames to the next beat and the downbeat at 0. Exactly on a beat the
// offset is a whole beat, not 0. The tempo and the rate must be above 0, as both are divided by.
AUHostTransport::MusicalContext AUHostTransport::musicalContext(double tempo, double samples, double sampleRate)
{
    MusicalContext context;
    context.tempo = tempo;
    context.beatPosition = samples / sampleRate * tempo / 60.0;
    const double framesPerBeat = sampleRate * 60.0 / tempo;
    const double intoBeat = context.beatPosition - std::floor(context.beatPosition);
    context.sampleOffsetToNextBeat = static_cast<int64_t>(std::ceil(framesPerBeat - intoBeat * framesPerBeat));
    context.measureDownbeatPosition = std::floor(context.beatPosition * 0.25) * 4;
    return context;
}

void AUHostTransport::install(AudioUnit& unit)
{
    const std::weak_ptr<AUHostTransport> weak = weak_from_this();
    // Copied, so that the callbacks do not touch sampleRate_, which the lock does not guard.
    const double rate = sampleRate_;
    // Both callbacks run inside the unit's render: no allocation, the lock only
    // for the two reads.
    unit.setMusicalContextCallback([weak, rate](double* currentTempo, double* numerator, int64_t* denominator,
                                       double* beatPosition, int64_t* offsetToNextBeat, double* downbeat) {
        const std::shared_ptr<AUHostTransport> transport = weak.lock();
        if (!transport)
            return false;
        double tempo = 0;
        double samples = 0;
        {
            // The fields are read directly because tempo() and samples() take this same lock,
            // which is not recursive. The arithmetic waits until it is released.
            std::lock_guard guard(transport->lock_);
            tempo = transport->tempo_;
            samples = transport->samples_;
        }
        const MusicalContext context = musicalContext(tempo, samples, rate);
        // The unit may pass null for an answer it does not want, so each pointer is tested on its
        // own.
        if (currentTempo)
            *currentTempo = context.tempo;
        if (numerator)
            *numerator = context.timeSignatureNumerator;
        if (denominator)
            *denominator = context.timeSignatureDenominator;
        if (beatPosition)
            *beatPosition = context.beatPosition;
        if (offsetToNextBeat)
            *offsetToNextBeat = context.sampleOffsetToNextBeat;
        if (downbeat)
            *downbeat = context.measureDownbeatPosition;
        return true;
    });
    unit.setTransportStateCallback(
        [weak](uint32_t* flags, double* samplePosition, double* cycleStart, double* cycleEnd) {
            const std::shared_ptr<AUHostTransport> transport = weak.lock();
            if (!transport)
                return false;
            if (flags)
                *flags = AudioUnit::transportStateMoving;
            // samples() takes the lock itself, so none is held here.
            if (samplePosition)
                *samplePosition = transport->samples();
            if (cycleStart)
                *cycleStart = 0;
            if (cycleEnd)
                *cycleEnd = 0;
            return true;
        });
}
