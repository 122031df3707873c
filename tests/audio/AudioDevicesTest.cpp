/*
 * Checks how AudioDevices turns the outputs reported by a device source into a sorted, published
 * list and a system default. A test builds a DevicesFixture over a fake source, then queries the
 * result, or edits the source's fields and calls announce() to have them read again. The
 * expectations follow announce() directly, with no event loop run in between, so the new values
 * and their signals must be in place when that call returns.
 */
#include "audio/AudioDevices.h"

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using AudioTest::FakeDeviceSource;

namespace {

struct DevicesFixture {
    // Owned by devices once the constructor has run. The raw pointer lets a test change the source
    // afterwards and is valid only as long as devices lives.
    FakeDeviceSource* source = new FakeDeviceSource;
    std::unique_ptr<AudioDevices> devices;

    explicit DevicesFixture(std::vector<AudioDeviceSource::Output> list, QString defaultUID = {})
    {
        // Filled before AudioDevices is built, so the first list is there without an announce().
        source->list = std::move(list);
        source->defaultUID = std::move(defaultUID);
        devices = std::make_unique<AudioDevices>(std::unique_ptr<AudioDeviceSource>(source));
    }

    std::vector<QString> names() const
    {
        std::vector<QString> result;
        for (const AudioOutputDevice& device : devices->devices())
            result.push_back(device.name);
        return result;
    }
};

} // namespace

TEST(AudioDevices, NoDevicesAtAll)
{
    DevicesFixture fixture({}, "missing");
    EXPECT_TRUE(fixture.devices->devices().empty());
    EXPECT_FALSE(fixture.devices->systemDefault());
    EXPECT_FALSE(fixture.devices->device("missing"));
    EXPECT_FALSE(fixture.devices->device(""));
}

TEST(AudioDevices, ListsOnlyDevicesThatCanPlay)
{
    DevicesFixture fixture(
        {
            { "mic", "Microphone", 48000, 0 }, // input only, even as the default
            { "", "No UID", 48000, 2 },
            { "usb", "", 44100, 2 }, // no name: the uid stands in
            { "hdmi", "HDMI", 0, 8 }, // unreadable rate
        },
        "mic");
    // An ASSERT, because the dereferences below need both devices to be found.
    ASSERT_EQ(fixture.devices->devices().size(), 2u);
    const AudioOutputDevice hdmi = *fixture.devices->device("hdmi");
    EXPECT_EQ(hdmi.name, "HDMI");
    // A rate of 0 is passed on as it is; it does not hide the device.
    EXPECT_EQ(hdmi.sampleRate, 0);
    EXPECT_EQ(hdmi.outputChannels, 8);
    const AudioOutputDevice usb = *fixture.devices->device("usb");
    EXPECT_EQ(usb.name, "usb");
    EXPECT_EQ(usb.sampleRate, 44100);
    EXPECT_NE(usb.id, hdmi.id);
    EXPECT_FALSE(fixture.devices->systemDefault()); // the input-only default is not listed
    EXPECT_FALSE(fixture.devices->device("mic"));
}

TEST(AudioDevices, SortsByNameIgnoringCaseAndKeepsTheSystemOrderOfEqualNames)
{
    DevicesFixture fixture({
        { "3", "speakers", 48000, 2 },
        { "1", "Zed", 48000, 2 },
        { "2", "Speakers", 48000, 2 },
        { "4", "headphones", 48000, 2 },
        { "5", "SPEAKERS", 48000, 2 },
    });
    // The three equal names arrive as uid 3, 2, 5 and must leave in that order. Breaking the tie
    // by uid would put 2 first, and a case-sensitive sort would put SPEAKERS at the very front.
    const std::vector<QString> expected { "headphones", "speakers", "Speakers", "SPEAKERS", "Zed" };
    EXPECT_EQ(fixture.names(), expected);
}

TEST(AudioDevices, PublishesOnlyRealChanges)
{
    DevicesFixture fixture({ { "a", "Alpha", 44100, 2 }, { "b", "Beta", 48000, 2 } }, "a");
    QSignalSpy listChanges(fixture.devices.get(), &AudioDevices::devicesChanged);
    QSignalSpy defaultChanges(fixture.devices.get(), &AudioDevices::systemDefaultChanged);
    const uint32_t alphaID = fixture.devices->device("a")->id;

    // The same devices with the same fields: nothing to hear.
    fixture.source->announce();
    EXPECT_EQ(listChanges.count(), 0);
    EXPECT_EQ(defaultChanges.count(), 0);

    // Only the default moves.
    fixture.source->defaultUID = "b";
    fixture.source->announce();
    EXPECT_EQ(listChanges.count(), 0);
    EXPECT_EQ(defaultChanges.count(), 1);
    EXPECT_EQ(fixture.devices->systemDefault()->uid, "b");

    // A rate change of the default device republishes the list and the default.
    fixture.source->list[1].sampleRate = 96000;
    // Entry 1 is "b", the default since the previous step. The default is compared with all its
    // fields, so a new rate under the same uid counts as a change of both values.
    fixture.source->announce();
    EXPECT_EQ(listChanges.count(), 1);
    EXPECT_EQ(defaultChanges.count(), 2);
    EXPECT_EQ(fixture.devices->systemDefault()->sampleRate, 96000);

    // A device goes and comes back: the list changes twice, its number stays.
    fixture.source->list.erase(fixture.source->list.begin());
    fixture.source->announce();
    EXPECT_FALSE(fixture.devices->device("a"));
    fixture.source->list.push_back({ "a", "Alpha", 44100, 2 });
    fixture.source->announce();
    EXPECT_EQ(listChanges.count(), 3);
    EXPECT_EQ(defaultChanges.count(), 2);
    EXPECT_EQ(fixture.devices->device("a")->id, alphaID);

    // When the default leaves the list, there is no default.
    fixture.source->list.erase(fixture.source->list.begin());
    // "a" was appended when it came back, so the entry just erased is "b". The source still names
    // "b" as its default, but a uid without a listed device yields none.
    fixture.source->announce();
    EXPECT_FALSE(fixture.devices->systemDefault());
    EXPECT_EQ(defaultChanges.count(), 3);
}

TEST(AudioDevices, BothValuesAreInPlaceWhenEitherIsAnnounced)
{
    DevicesFixture fixture({ { "a", "Alpha", 44100, 2 } }, "a");
    std::optional<AudioOutputDevice> defaultSeen;
    QObject::connect(fixture.devices.get(), &AudioDevices::devicesChanged,
        [&] { defaultSeen = fixture.devices->systemDefault(); });
    fixture.source->list = { { "b", "Beta", 48000, 2 } };
    fixture.source->defaultUID = "b";
    // Both source fields change before this one call. If the list were announced before the
    // default was updated, the handler would not see "b".
    fixture.source->announce();
    ASSERT_TRUE(defaultSeen);
    EXPECT_EQ(defaultSeen->uid, "b");
}
