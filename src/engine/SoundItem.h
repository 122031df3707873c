#pragma once

#include "core/AppSettings.h"
#include "core/AudioBuffer.h"
#include "engine/DNA.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// One sound the user can see and play: a render in a column, or the sound of
// the loaded sample. A value; its buffer is shared and never written after the
// render that made it, so items may be passed between threads.
struct SoundItem {
    QUuid id = QUuid::createUuid();
    QString plainTitle; // shown while the sound has no numbers
    std::vector<int> numbers; // given when its generation is placed in a column
    AudioBufferPtr buffer; // absent when there is no audio
    int generation = 0;
    int variation = 0;
    QString rootTitle; // the name of the source it descends from
    bool isChosen = false;
    std::optional<QUuid> parentID;
    bool isExported = false;
    std::optional<QString> exportedURL; // file path
    DNA dna;

    // plainTitle without numbers, else the numbered title at the current
    // numbering position. Reads the preference on every call.
    QString title() const;

    // Numbers 2, 3, 1 and root snare: "2.3.1.snare" before, "snare.2.3.1" after.
    static QString numberedTitle(const std::vector<int>& numbers, const QString& rootTitle, NumberingPosition position);

    // Equal when a row would show the same: identity, title, chosen and exported.
    bool operator==(const SoundItem& other) const;
};
