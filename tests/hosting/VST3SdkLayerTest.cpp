// The pieces of the SDK hosting layer that we write ourselves: text conversion,
// parameter changes, the event list and the process data.

#include "HostingTestSupport.h"

#include "hosting/VST3EventList.h"
#include "hosting/VST3HostApplication.h"
#include "hosting/VST3Module.h"
#include "hosting/VST3ParameterChanges.h"
#include "hosting/VST3PlugProvider.h"
#include "hosting/VST3ProcessData.h"
#include "hosting/VST3StringConversion.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Runs each text in both directions, so a mistake that one direction would undo in the other still
// shows against the fixed expectation.
TEST(VST3StringConversion, ConvertsEveryPlaneBothWays)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        { "Delay", u"Delay" },
        { "Größe", u"Größe" },
        { "音量", u"音量" },
        { "gain 🎚", u"gain 🎚" }, // a surrogate pair in UTF-16
        { "", u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
        // The size includes the terminating zero, as the fixed arrays of the VST3 interfaces do:
        // "Delay" is passed as six units, and the zero must not end up in the result.
        EXPECT_EQ(utf8FromUtf16(c.utf16.c_str(), c.utf16.size() + 1), c.utf8);
    }
}

TEST(VST3StringConversion, StopsAtTheZeroOrTheEndOfTheArray)
{
    const char16_t full[4] = { u'a', u'b', u'c', u'd' }; // no terminating zero
    // With no zero in the array, the given size is the only thing that stops the reading.
    EXPECT_EQ(utf8FromUtf16(full, 4), "abcd");
    EXPECT_EQ(utf8FromUtf16(u"ab\0cd", 5), "ab");
    // A null pointer gives no value at all, which a caller can tell from an empty text.
    EXPECT_EQ(utf8FromUtf16(nullptr, 4), std::nullopt);
}

TEST(VST3StringConversion, RefusesBrokenUtf16AndReplacesBrokenUtf8)
{
    const char16_t loneHigh[] = { u'a', 0xD83C, u'b', 0 };
    const char16_t loneLow[] = { 0xDF9A, 0 };
    const char16_t cutPair[] = { u'a', 0xD83C }; // the array ends inside the pair
    EXPECT_EQ(utf8FromUtf16(loneHigh, 4), std::nullopt);
    EXPECT_EQ(utf8FromUtf16(loneLow, 2), std::nullopt);
    // The high half is the last unit, so the converter has to check the size before it looks for
    // the low half.
    EXPECT_EQ(utf8FromUtf16(cutPair, 2), std::nullopt);

    // The literal is split because a hexadecimal escape takes in all the hex digits that follow:
    // "\xFFb" would be read as one escape.
    EXPECT_EQ(utf16FromUtf8("a\xFF" "b"), u"a\uFFFDb");
    // Each bad byte becomes its own replacement character. The two bytes would decode to "/" if
    // overlong forms were let through.
    EXPECT_EQ(utf16FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD"); // an overlong form
    EXPECT_EQ(utf16FromUtf8("\xE9\x9F"), u"\uFFFD\uFFFD"); // cut off
}

TEST(VST3StringConversion, APluginsTextThatIsNotUtf8IsReadAsLatin1)
{
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    // Latin-1 maps each byte to the code point of the same number, so the fallback has an answer
    // for any bytes: 0xE9 becomes U+00E9, in UTF-8 C3 A9. The second case ends in a genuine
    // U+FFFD, which must not be mistaken for a sign of broken input.
    const Case cases[] = {
        { "Plain", "Plain" },
        { "Caf\xC3\xA9 \xE2\x80\x94 \xEF\xBF\xBD", "Caf\xC3\xA9 \xE2\x80\x94 \xEF\xBF\xBD" }, // UTF-8 stays
        { "Caf\xE9", "Caf\xC3\xA9" },
        { "M\xFCller \xC3\xA9", "M\xC3\xBCller \xC3\x83\xC2\xA9" }, // one bad byte makes all of it Latin-1
        { "\x1B[31m\r", "\x1B[31m\r" }, // control characters are valid UTF-8: escaping is the writer's
        { "\xC0\xAF", "\xC3\x80\xC2\xAF" }, // an overlong form
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(utf8FromPluginText(c.bytes), c.utf8);
    }
}

TEST(VST3StringConversion, CopyCutsAtAWholeCharacter)
{
    // Room for three units and the zero. The capacity passed to copyUtf16 counts the zero as well,
    // which is why "abcdef" is cut to "abc".
    char16_t destination[4];
    copyUtf16("abcdef", destination, 4);
    EXPECT_EQ(std::u16string(destination), u"abc");
    copyUtf16("ab🎚", destination, 4); // the pair would need units 2 and 3, leaving no room for the zero
    EXPECT_EQ(std::u16string(destination), u"ab");
    copyUtf16("a🎚", destination, 4);
    // One unit, a pair and the zero fill the four places exactly, so nothing is cut.
    EXPECT_EQ(std::u16string(destination), u"a🎚");
}

TEST(VST3ParameterValueQueue, KeepsOnePointPerOffsetInOffsetOrder)
{
    VST3ParameterChanges changes;
    int32 index = -1;
    IParamValueQueue* queue = changes.addParameterData(7, index);
    ASSERT_NE(queue, nullptr);
    int32 pointIndex = -1;
    // The index returned is the place in offset order at that moment: offset 10 gets 0, then
    // offset 0 goes in front of it and gets 0 too, and offset 5 lands between them at 1.
    queue->addPoint(10, 0.1, pointIndex);
    EXPECT_EQ(pointIndex, 0);
    queue->addPoint(0, 0.2, pointIndex);
    EXPECT_EQ(pointIndex, 0);
    queue->addPoint(5, 0.3, pointIndex);
    EXPECT_EQ(pointIndex, 1);
    queue->addPoint(10, 0.4, pointIndex); // the same offset again: the later value wins
    EXPECT_EQ(pointIndex, 2);

    ASSERT_EQ(queue->getPointCount(), 3);
    const std::pair<int32, double> expected[] = { { 0, 0.2 }, { 5, 0.3 }, { 10, 0.4 } };
    for (int32 i = 0; i < 3; ++i) {
        // Offset and value start at −1, which none of the points has, so a getPoint() that reports
        // success without writing them is noticed.
        int32 offset = -1;
        ParamValue value = -1.0;
        ASSERT_EQ(queue->getPoint(i, offset, value), kResultOk);
        EXPECT_EQ(offset, expected[i].first);
        EXPECT_EQ(value, expected[i].second);
    }
    int32 offset = 0;
    ParamValue value = 0.0;
    EXPECT_NE(queue->getPoint(3, offset, value), kResultOk);
    EXPECT_NE(queue->getPoint(-1, offset, value), kResultOk);
}

TEST(VST3ParameterChanges, OneQueuePerParameterReusedAfterClearing)
{
    VST3ParameterChanges changes;
    int32 index = -1;
    IParamValueQueue* first = changes.addParameterData(7, index);
    EXPECT_EQ(index, 0);
    IParamValueQueue* second = changes.addParameterData(3, index);
    EXPECT_EQ(index, 1);
    // Asking for a known parameter gives back its queue and its index 0 and adds nothing: the
    // count stays at 2.
    EXPECT_EQ(changes.addParameterData(7, index), first);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(1), second);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);
    int32 pointIndex = 0;
    // Gives the first queue some content, so that the check after clear() shows old points do not
    // leak into the next block.
    first->addPoint(0, 1.0, pointIndex);

    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    // Queues are handed out again in order of position, not by parameter: ID 3 had the second
    // queue before and now gets the first. A queue pointer kept across clear() may therefore stand
    // for another parameter.
    IParamValueQueue* reused = changes.addParameterData(3, index);
    EXPECT_EQ(reused, first); // the first queue's memory serves the next block
    EXPECT_EQ(reused->getParameterId(), 3u);
    EXPECT_EQ(reused->getPointCount(), 0);
}

TEST(VST3EventList, RefusesEventsBeyondItsSize)
{
    VST3EventList events;
    events.setMaximumSize(64);
    for (int i = 0; i < 64; ++i) {
        Event event {};
        event.sampleOffset = i;
        ASSERT_EQ(events.addEvent(event), kResultOk);
    }
    Event extra {};
    // A full list turns the event away and keeps the 64 it has; it neither grows nor overwrites
    // the oldest.
    EXPECT_EQ(events.addEvent(extra), kResultFalse);
    EXPECT_EQ(events.getEventCount(), 64);
    Event read {};
    EXPECT_EQ(events.getEvent(63, read), kResultOk);
    EXPECT_EQ(read.sampleOffset, 63);
    EXPECT_EQ(events.getEvent(64, read), kInvalidArgument);
    events.clear();
    EXPECT_EQ(events.getEventCount(), 0);
}

// Process data for a plug-in with a mono side-chain input that is off by default:
// every bus gets zeroed buffers of the block size, the side chain included.
TEST(VST3ProcessData, GivesEveryBusItsBuffersActiveOrNot)
{
    for (const std::string& bundle : { zamBundle("ZamComp"), testBundle("TestEffects") }) {
        SCOPED_TRACE(bundle);
        std::string error;
        std::shared_ptr<VST3Module> module = VST3Module::open(bundle, error);
        ASSERT_TRUE(module) << error;
        const std::vector<VST3ClassInfo> classes = module->factory().classInfos();
        // Picks the class by name, because a bundle can hold several and only the one with a side
        // chain has the two inputs expected below.
        const auto sideChained = std::find_if(classes.begin(), classes.end(),
            [](const VST3ClassInfo& info) { return info.name == "ZamComp" || info.name == "Test Sidechain"; });
        ASSERT_NE(sideChained, classes.end());
        // Declared after the module, so it is destroyed first: the component's code lives in the
        // library that the module keeps loaded.
        std::unique_ptr<VST3PlugProvider> provider
            = VST3PlugProvider::create(module->factory(), *sideChained, &VST3HostApplication::forHostBridge());
        ASSERT_TRUE(provider);

        VST3ProcessData data;
        // A block size of 0 is refused, and the same object can still be prepared with a proper
        // size afterwards.
        EXPECT_FALSE(data.prepare(*provider->component(), 0));
        ASSERT_TRUE(data.prepare(*provider->component(), 300));
        ASSERT_EQ(data.numInputs, 2);
        ASSERT_EQ(data.numOutputs, 1);
        EXPECT_EQ(data.inputs[1].numChannels, 1);
        EXPECT_EQ(data.symbolicSampleSize, kSample32);
        for (const AudioBusBuffers* buses : { data.inputs, data.outputs }) {
            // The loop runs over both directions, so the bus count is chosen by comparing the
            // pointer with the input array.
            for (int32 bus = 0; bus < (buses == data.inputs ? data.numInputs : data.numOutputs); ++bus) {
                for (int32 channel = 0; channel < buses[bus].numChannels; ++channel) {
                    const float* samples = buses[bus].channelBuffers32[channel];
                    ASSERT_NE(samples, nullptr);
                    // Checks the full 300 frames, which reads each buffer to its end and shows
                    // that it starts out silent.
                    EXPECT_TRUE(std::all_of(samples, samples + 300, [](float sample) { return sample == 0.0f; }));
                }
            }
        }
        // Resets the count together with the pointer, so a loop over the inputs afterwards finds
        // nothing to visit instead of following a stale array.
        data.unprepare();
        EXPECT_EQ(data.numInputs, 0);
        EXPECT_EQ(data.inputs, nullptr);
    }
}

} // namespace
