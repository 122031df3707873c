#pragma once

#include "app/document/ProjectFile.h"
#include "app/document/SlotCapture.h"
#include "chain/PluginDescriptor.h"

#include <string>
#include <vector>

// Documents as large as the reader lets them be, for the open's tests and
// bench: made in memory, written by the caller.

// The most MIDI notes a document may hold, all in the instrument slot (which
// names no plug-in, so only its settings and MIDI are restored).
inline ProjectFile documentOfTheMostNotes()
{
    MIDISequence sequence;
    sequence.name = QStringLiteral("Every note");
    sequence.notes.reserve(static_cast<size_t>(ProjectFile::maxMIDINotes));
    for (int64_t index = 0; index < ProjectFile::maxMIDINotes; ++index)
        sequence.notes.push_back({ static_cast<double>(index) * 0.25, 0.2, 36 + index % 48, 100 });
    sequence.lengthBeats = static_cast<double>(ProjectFile::maxMIDINotes) * 0.25;
    ProjectFile file;
    PluginSlotData instrument;
    instrument.playsMIDIFile = true;
    instrument.midiSequence = std::move(sequence);
    file.source.instrument = std::move(instrument);
    file.source.mode = SourceData::Mode::instrument;
    return file;
}

// Every count the reader allows, at once: the most notes, a chain of the most
// slots holding `modules` in turn, the first slots tracking the most
// parameters a slot may until the most in all, and a starting point as large.
inline ProjectFile documentAtEveryCount(const std::vector<PluginDescriptor>& modules)
{
    ProjectFile file = documentOfTheMostNotes();
    StartingPoint point;
    int64_t tracked = 0;
    for (int64_t index = 0; index < ProjectFile::maxChainSlots; ++index) {
        const PluginDescriptor& module = modules[static_cast<size_t>(index) % modules.size()];
        PluginSlotData slot;
        slot.identity = makePluginIdentity(module);
        StartingPoint::Slot pointSlot;
        pointSlot.pluginID = module.id;
        for (int64_t parameter = 0;
             parameter < ProjectFile::maxTrackedParametersPerSlot && tracked < ProjectFile::maxTrackedParameters;
             ++parameter, ++tracked) {
            TrackedParameterData data;
            data.id = std::to_string(parameter);
            data.name = "Parameter " + std::to_string(parameter);
            data.isIncluded = parameter % 2 == 0;
            data.value = 0.5;
            slot.trackedParameters.push_back(std::move(data));
            pointSlot.entries.push_back({ static_cast<uint64_t>(parameter), 0.5, parameter % 2 == 0 });
        }
        file.effectChain.plugins.push_back(std::move(slot));
        point.chain.push_back(std::move(pointSlot));
    }
    point.sampler = StartingPoint::Slot {};
    file.startingPoint = std::move(point);
    return file;
}
