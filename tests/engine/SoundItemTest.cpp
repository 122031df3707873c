/*
 * Checks the rows' sound items and the source samples made from them. An item's title is built on
 * demand from its numbers, its root title and the numbering preference, and equality covers what a
 * row displays. Turning a render into a source sample freezes that title as plain text, shares the
 * audio buffer and resets the history. The remaining tests cover the duration text and the
 * waveform peaks that a source sample holds.
 */
#include "engine/SoundItem.h"
#include "engine/SourceSample.h"

#include "support/TestSignals.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Both titles get the same text, so a test that must tell them apart sets plainTitle afterwards.
SoundItem render(std::vector<int> numbers, const QString& root)
{
    SoundItem item;
    item.plainTitle = root;
    item.rootTitle = root;
    item.numbers = std::move(numbers);
    return item;
}

} // namespace

TEST(SoundItem, TitleFollowsTheNumberingPosition)
{
    ScopedPreferenceStore preferences;
    const SoundItem numbered = render({ 1, 4 }, QStringLiteral("kick"));
    // Without numbers the title is plainTitle, so the numbering preference has no effect on this
    // item.
    SoundItem sample = render({}, QStringLiteral("kick"));
    sample.plainTitle = QStringLiteral("Kick 01");

    EXPECT_EQ(numbered.title(), QStringLiteral("1.4.kick"));
    EXPECT_EQ(sample.title(), QStringLiteral("Kick 01"));
    // The same item is used before and after the change, so the preference is read when the title
    // is asked for, not when the item is made.
    preferences.store().setValue("numberingPosition", "after");
    EXPECT_EQ(numbered.title(), QStringLiteral("kick.1.4"));
    EXPECT_EQ(sample.title(), QStringLiteral("Kick 01"));
    // The stored value is matched by exact case. An unknown value falls back to numbers in front.
    preferences.store().setValue("numberingPosition", "After");
    EXPECT_EQ(numbered.title(), QStringLiteral("1.4.kick"));

    EXPECT_EQ(SoundItem::numberedTitle({ 2, 3, 1 }, QStringLiteral("snare"), NumberingPosition::before), QStringLiteral("2.3.1.snare"));
    EXPECT_EQ(SoundItem::numberedTitle({ 2, 3, 1 }, QStringLiteral("snare"), NumberingPosition::after), QStringLiteral("snare.2.3.1"));
    EXPECT_EQ(SoundItem::numberedTitle({ 12 }, QStringLiteral(""), NumberingPosition::before), QStringLiteral("12."));
}

TEST(SoundItem, EqualityComparesOnlyWhatARowShows)
{
    ScopedPreferenceStore preferences;
    // The buffer, the note and the generation all differ between a and b, yet the two must compare
    // equal.
    SoundItem a = render({ 1, 2 }, QStringLiteral("pad"));
    a.buffer = TestSignals::constant(1, 4, 44100, 0.5f);
    SoundItem b = a;
    b.buffer = TestSignals::constant(2, 8, 48000, 0.1f);
    b.dna.note = DNA::Note { 1, 2, 3 };
    b.generation = 9;
    EXPECT_EQ(a, b);

    // Each change is applied to a fresh copy of a, so one field alone must be enough to make the
    // items unequal.
    for (auto change : std::vector<std::function<void(SoundItem&)>> {
             [](SoundItem& s) { s.id = QUuid::createUuid(); },
             [](SoundItem& s) { s.numbers.push_back(3); },
             [](SoundItem& s) { s.isChosen = true; },
             [](SoundItem& s) { s.isExported = true; },
         }) {
        SoundItem changed = a;
        change(changed);
        EXPECT_NE(a, changed);
    }
    // plainTitle is not shown while there are numbers.
    SoundItem renamed = a;
    renamed.plainTitle = QStringLiteral("other");
    EXPECT_EQ(a, renamed);
}

// The parent carries numbers, a note, a chosen mark, a generation and a parent, so each reset
// checked below starts from a value that differs from the default.
TEST(SourceSample, FromRenderSharesTheBufferAndStartsAfresh)
{
    ScopedPreferenceStore preferences;
    SoundItem parent = render({ 1, 4 }, QStringLiteral("kick"));
    parent.buffer = TestSignals::constant(2, 88200, 44100, 0.25f);
    parent.dna.note = DNA::Note { 60, 100, 0 };
    parent.isChosen = true;
    parent.generation = 3;
    parent.parentID = QUuid::createUuid();

    const std::optional<SourceSample> source = SourceSample::fromRender(parent);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->fileName, QStringLiteral("1.4.kick.aif"));
    EXPECT_FALSE(source->fileURL.has_value());
    EXPECT_EQ(source->sound.plainTitle, QStringLiteral("1.4.kick"));
    // The numbered title becomes the new root. With the numbers emptied, the title stays 1.4.kick
    // and is not numbered a second time.
    EXPECT_EQ(source->sound.rootTitle, QStringLiteral("1.4.kick"));
    EXPECT_EQ(source->sound.title(), QStringLiteral("1.4.kick"));
    // The pointers are equal, so no audio is copied, and a change to the samples through either
    // item would show in both.
    EXPECT_EQ(source->sound.buffer, parent.buffer);
    EXPECT_NE(source->sound.id, parent.id);
    EXPECT_TRUE(source->sound.numbers.empty());
    EXPECT_EQ(source->sound.dna, DNA {});
    EXPECT_FALSE(source->sound.parentID.has_value());
    EXPECT_FALSE(source->sound.isChosen);
    EXPECT_EQ(source->sound.generation, 0);
    // 88200 frames at 44100 Hz are 2 s.
    EXPECT_DOUBLE_EQ(source->duration, 2.0);
    ASSERT_EQ(source->waveform.size(), 300u);
    // The constant 0.25 is scaled so that the highest bucket reaches 1.
    EXPECT_EQ(source->waveform.front(), 1.0f);

    // The file extension follows the export format at the time of the call.
    preferences.store().setValue("exportFormat", "wav");
    EXPECT_EQ(SourceSample::fromRender(parent)->fileName, QStringLiteral("1.4.kick.wav"));

    parent.buffer.reset();
    // Without audio there is no duration or waveform to compute, so the result is empty.
    EXPECT_FALSE(SourceSample::fromRender(parent).has_value());
}

TEST(SourceSample, DurationTextRoundsToWholeSeconds)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Halves round up, and rounding comes before the split into minutes: 59.5 becomes 60 and shows
    // as 1:00, not 0:60.
    for (const Case& c : { Case { 59.5, "1:00" }, Case { 0.4, "0:00" }, Case { 75.4, "1:15" }, Case { 0.5, "0:01" },
             Case { 600, "10:00" } }) {
        SourceSample source;
        source.duration = c.seconds;
        EXPECT_EQ(source.durationText(), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(SourceSample, WaveformPeaksFillEveryBucketAndScaleToOne)
{
    const std::vector<float> silent = SourceSample::waveformPeaks(TestSignals::constant(2, 1000, 44100, 0).get(), 300);
    ASSERT_EQ(silent.size(), 300u);
    // A silent buffer must keep its zeros, since dividing by a peak of 0 would give NaN.
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0; }));

    auto half = TestSignals::constant(1, 3000, 44100, 0.1f);
    // 3000 frames over 300 buckets are 10 frames each, so frame 1500 opens bucket 150. The
    // magnitude 0.5 scales to 1, and 0.1 elsewhere scales to 0.1 / 0.5 = 0.2.
    half->channel(0)[1500] = -0.5f;
    const std::vector<float> scaled = SourceSample::waveformPeaks(half.get(), 300);
    EXPECT_EQ(*std::max_element(scaled.begin(), scaled.end()), 1.0f);
    EXPECT_FLOAT_EQ(scaled[150], 1.0f);
    EXPECT_FLOAT_EQ(scaled[0], 0.2f);

    // Two frames, 300 buckets: each bucket is the peak of one of them.
    auto twoFrames = AudioBuffer::make(2, 2, 44100);
    // The two peaks sit in different channels, so each bucket has to look at both. The larger is
    // already 1, so scaling leaves 0.25 as it is, and each frame fills 150 buckets.
    twoFrames->channel(0)[0] = 0.25f;
    twoFrames->channel(1)[1] = -1.0f;
    const std::vector<float> repeated = SourceSample::waveformPeaks(twoFrames.get(), 300);
    ASSERT_EQ(repeated.size(), 300u);
    EXPECT_EQ(std::count(repeated.begin(), repeated.end(), 0.25f), 150);
    EXPECT_EQ(std::count(repeated.begin(), repeated.end(), 1.0f), 150);

    // No frames, no buckets and no buffer each give an empty list, unlike silence, which still
    // fills its 300 buckets.
    EXPECT_TRUE(SourceSample::waveformPeaks(AudioBuffer::make(2, 0, 44100).get(), 300).empty());
    EXPECT_TRUE(SourceSample::waveformPeaks(half.get(), 0).empty());
    EXPECT_TRUE(SourceSample::waveformPeaks(nullptr, 300).empty());
}
