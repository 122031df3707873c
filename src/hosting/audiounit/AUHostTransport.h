#pragma once

#include <memory>
#include <mutex>

class AudioUnit;

// What a unit that follows the host's tempo is told about the musical context and
// the transport: whoever renders the unit (the editor keep-alive, an offline
// render) makes one, installs it on the unit and moves its sample position as it
// renders. Always playing, in 4/4, without a cycle.
//
// The unit's callbacks hold the transport weakly: once its maker lets go of it,
// they answer that they cannot say. Tempo and sample position are written by the
// maker and read by the callbacks on the rendering thread, under the lock.
class AUHostTransport : public std::enable_shared_from_this<AUHostTransport> {
public:
    // Tempo in beats per minute (makers pass at least 1), rate in frames per second.
    static std::shared_ptr<AUHostTransport> make(double tempo, double sampleRate);

    // Installs the musical-context and transport-state callbacks on the unit,
    // replacing earlier ones. They keep the sample rate as it is now.
    void install(AudioUnit& unit);

    double tempo() const;
    void setTempo(double tempo);
    // The frame position of the block being rendered.
    double samples() const;
    void setSamples(double samples);
    double sampleRate() const { return sampleRate_; }
    // Read only by install.
    void setSampleRate(double sampleRate) { sampleRate_ = sampleRate; }
    bool isPlaying() const { return true; }

    struct MusicalContext {
        double tempo = 0;
        double timeSignatureNumerator = 4;
        int64_t timeSignatureDenominator = 4;
        double beatPosition = 0;
        int64_t sampleOffsetToNextBeat = 0;
        double measureDownbeatPosition = 0;
    };
    // The answer at a tempo, sample position and sample rate.
    static MusicalContext musicalContext(double tempo, double samples, double sampleRate);

private:
    AUHostTransport(double tempo, double sampleRate);

    mutable std::mutex lock_;
    double tempo_;
    double sampleRate_;
    double samples_ = 0;
};
