/*
 * Turns the platform's raw device reports into a filtered, sorted list and a default device picked
 * from that list. Construction reads the source once and then subscribes; from there each change
 * announcement runs refresh(), which rebuilds both values and emits signals for what differs. The
 * ids live in a map that is not pruned, so a device that is unplugged and comes back keeps its id.
 */
#include "audio/AudioDevices.h"

#include "audio/MediaDevicesSource.h"

#include <QCollator>

#include <algorithm>

AudioDevices::AudioDevices(std::unique_ptr<AudioDeviceSource> source, QObject* parent)
    : QObject(parent)
    , source_(std::move(source))
{
    refresh();
    installListeners();
}

AudioDevices::~AudioDevices() = default;

AudioDevices& AudioDevices::shared()
{
    // Deliberately never destroyed: observers may outlive static destruction.
    static AudioDevices* instance = new AudioDevices(std::make_unique<MediaDevicesSource>());
    return *instance;
}

std::optional<AudioOutputDevice> AudioDevices::device(const QString& uid) const
{
    for (const AudioOutputDevice& entry : devices_) {
        if (entry.uid == uid)
            return entry;
    }
    return std::nullopt;
}

uint32_t AudioDevices::idFor(const QString& uid)
{
    // An existing entry is left alone, so the counter moves only for a new uid: the first uid gets
    // 1, the second 2, and asking for the first again gives 1.
    const auto [position, inserted] = ids_.try_emplace(uid, nextID_);
    if (inserted)
        ++nextID_;
    return position->second;
}

std::vector<AudioOutputDevice> AudioDevices::outputDevices()
{
    std::vector<AudioOutputDevice> list;
    for (const AudioDeviceSource::Output& output : source_->outputs()) {
        if (output.outputChannels < 1 || output.uid.isEmpty())
            continue;
        // The comparison is false for NaN too, which becomes 0; a NaN in the list would never
        // equal itself, and each refresh would report a change.
        const double sampleRate = output.sampleRate > 0 ? output.sampleRate : 0.0;
        list.push_back({ idFor(output.uid), output.uid, output.name.isEmpty() ? output.uid : output.name, sampleRate,
            output.outputChannels });
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&collator](const AudioOutputDevice& a, const AudioOutputDevice& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return list;
}

void AudioDevices::refresh()
{
    std::vector<AudioOutputDevice> list = outputDevices();
    const QString defaultUID = source_->defaultOutputUID();
    std::optional<AudioOutputDevice> newDefault;
    // A default that the filter left out, such as one without output channels, is published as
    // none. The match is copied, as the list may be moved away below.
    if (!defaultUID.isEmpty()) {
        const auto match = std::find_if(list.begin(), list.end(), [&](const AudioOutputDevice& d) { return d.uid == defaultUID; });
        if (match != list.end())
            newDefault = *match;
    }
    // Both values are in place before anyone hears of either change.
    const bool listChanged = list != devices_;
    const bool defaultChanged = newDefault != systemDefault_;
    if (listChanged)
        devices_ = std::move(list);
    if (defaultChanged)
        systemDefault_ = std::move(newDefault);
    if (listChanged)
        emit devicesChanged();
    if (defaultChanged)
        emit systemDefaultChanged();
}

void AudioDevices::installListeners()
{
    if (listenersInstalled_)
        return;
    // A second connection would run refresh() twice for each change.
    listenersInstalled_ = true;
    connect(source_.get(), &AudioDeviceSource::changed, this, &AudioDevices::refresh);
}
