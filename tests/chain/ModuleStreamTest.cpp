// The modules that can take a sound a piece at a time give exactly what
// renderModule gives for the whole sound, however the sound is cut into pieces
// and whether or not a piece is written over its input, with their parameters
// still or modulated.

#include "chain/LFOShape.h"
#include "chain/ModuleAutomation.h"
#include "chain/ModuleProcessor.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// An automation that sweeps the named row of the module's table with a 3 Hz saw.
std::optional<ModuleAutomation> swept(ModuleType type, const std::string& name)
{
    const std::vector<ParameterDefinition> definitions = parameterDefinitions(type);
    // The parameter is looked up by its name, so the cases below stay right if a table's rows
    // change places.
    const auto row = std::find_if(definitions.begin(), definitions.end(),
        [&name](const ParameterDefinition& definition) { return definition.name == name; });
    // A misspelt name is reported here. A fatal ASSERT cannot be used, because gtest allows it
    // only in functions that return void.
    EXPECT_NE(row, definitions.end()) << name;
    LFOCurve curve;
    const LFOShapePreset saw = preset(LFOShape::sawUp);
    curve.points = saw.points;
    curve.bends = saw.bends;
    curve.rateMode = LFORateMode::hz;
    // A cycle lasts 14700 frames at the 44100 rate used below, so the 20000 frames of noise run
    // through about 1.36 cycles and the saw's jump falls inside the sound.
    curve.hz = 3;
    ParameterModulation item;
    // A parameter is identified by its position in the table, so the third row has the identifier
    // 2.
    item.parameterID = static_cast<uint64_t>(row - definitions.begin());
    item.curve = curve;
    item.amount = 0.4;
    return ModuleAutomation { ModulationSetup { { item }, 0.5 }, definitions };
}

// The sound through the stream, cut into pieces of the sizes given in turn.
TestSignals::ChannelSamples streamed(ModuleStream& stream, const AudioBuffer& input, bool inPlace)
{
    TestSignals::ChannelSamples samples = TestSignals::channelsOf(input);
    // The output starts as a copy of the input, which gives it the right channel count and length
    // before any pointer into it is taken.
    TestSignals::ChannelSamples written = samples;
    // One turn through the sizes covers 5905 frames. A sound of 20000 frames takes three turns
    // (17715 frames), then the first seven sizes again (1776), and ends with a piece of 509.
    const int64_t sizes[] = { 1, 7, 128, 129, 255, 256, 1000, 4096, 33 };
    int64_t done = 0;
    for (size_t piece = 0; done < input.frameLength(); ++piece) {
        // The last piece is shortened to what remains, so the pointers below stay within the
        // samples.
        const int64_t count = std::min(sizes[piece % std::size(sizes)], input.frameLength() - done);
        std::vector<const float*> in;
        std::vector<float*> out;
        for (size_t c = 0; c < samples.size(); ++c) {
            in.push_back(samples[c].data() + done);
            // In place, the input and output pointers of a channel are the same address; otherwise
            // the stream reads one set of samples and writes the other.
            out.push_back((inPlace ? samples[c] : written[c]).data() + done);
        }
        // The pieces go through one stream in order, without gap or overlap, so whatever it must
        // remember across a cut is put to the test.
        stream.process(in.data(), out.data(), count);
        done += count;
    }
    return inPlace ? samples : written;
}

TEST(ModuleStream, ThePiecesOfASoundGiveWhatTheWholeSoundGives)
{
    struct Case {
        ModuleType type;
        ParameterValues values;
        std::optional<ModuleAutomation> automation;
    };
    // A case with std::nullopt keeps its parameters still; the others sweep one row while the
    // named values apply.
    const Case cases[] = {
        { ModuleType::chorus, {}, std::nullopt },
        { ModuleType::chorus, { { "Feedback", 0.8 } }, swept(ModuleType::chorus, "Rate") },
        { ModuleType::chorus, {}, swept(ModuleType::chorus, "Amount") },
        { ModuleType::phaser, {}, std::nullopt },
        { ModuleType::phaser, { { "Stages", 4 } }, swept(ModuleType::phaser, "Rate") },
        { ModuleType::phaser, { { "Stages", 0 } }, swept(ModuleType::phaser, "Frequency") },
        { ModuleType::eq, { { "1 Type", 1 }, { "1 Gain", 6 }, { "2 Type", 6 } }, std::nullopt },
        { ModuleType::eq, { { "1 Type", 1 }, { "1 Gain", 6 } }, swept(ModuleType::eq, "1 Freq") },
        { ModuleType::eq, {}, std::nullopt },
        { ModuleType::filter, { { "Resonance", 0.7 } }, std::nullopt },
        { ModuleType::filter, { { "Slope", 1 }, { "Drive", 0.6 } }, swept(ModuleType::filter, "Cutoff") },
        { ModuleType::filter, { { "Mode", 0.7 } }, swept(ModuleType::filter, "Drive") },
        { ModuleType::delay, { { "Time", 0.01 }, { "Feedback", 0.8 } }, std::nullopt },
        { ModuleType::delay, { { "Time", 0.05 } }, swept(ModuleType::delay, "Time") },
        { ModuleType::delay, { { "Time", 0.02 } }, swept(ModuleType::delay, "Dry/Wet") },
        { ModuleType::amplitude, { { "Gain", -7 } }, std::nullopt },
        { ModuleType::amplitude, {}, swept(ModuleType::amplitude, "Gain") },
        { ModuleType::flanger, {}, std::nullopt },
        { ModuleType::flanger, { { "Feedback", -0.8 } }, swept(ModuleType::flanger, "Rate") },
        { ModuleType::flanger, {}, swept(ModuleType::flanger, "Delay") },
    };
    // Three channels: a pair and one alone.
    const AudioBufferPtr input = TestSignals::noise(3, 20000, 44100);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ", " << rawValue(c.type));
        // One whole render serves as the reference for both passes below.
        const AudioBufferPtr whole = renderModule(input, c.values, c.automation, c.type);
        for (const bool inPlace : { false, true }) {
            // Each pass needs a new stream, since the one before has already run to the end of the
            // sound.
            const std::unique_ptr<ModuleStream> stream = makeModuleStream(
                c.type, c.values, c.automation, input->channelCount(), input->frameLength(), input->sampleRate());
            // A null stream ends the test here, before it is dereferenced.
            ASSERT_TRUE(stream);
            // The comparison is exact, with no tolerance. Comparing inside EXPECT_TRUE keeps a
            // failure message down to the case and the pass, without listing thousands of samples.
            EXPECT_TRUE(streamed(*stream, *input, inPlace) == TestSignals::channelsOf(*whole))
                << (inPlace ? "written over its input" : "into another buffer");
        }
    }
}

TEST(ModuleStream, ModulesThatRenderWholeSoundsDoNotStream)
{
    // For these types the factory returns a null pointer, which is how a caller learns that the
    // sound must be rendered whole.
    for (const ModuleType type :
        { ModuleType::reverb, ModuleType::reverse, ModuleType::pitch, ModuleType::stretch, ModuleType::granular })
        EXPECT_FALSE(makeModuleStream(type, {}, std::nullopt, 2, 1000, 44100)) << rawValue(type);
    // The chorus does stream at 44100 in the test above, so it is the sample rate of 0 that is
    // refused here.
    EXPECT_FALSE(makeModuleStream(ModuleType::chorus, {}, std::nullopt, 2, 1000, 0)) << "no rate, no stream";
}

} // namespace
