// The Audio page over the real device list of a PulseAudio server of the
// process's own (PulseTestServer.h): a row chosen in the page moves the
// preview player, which follows the store on its own.

#include "app/theme/ThemeColors.h"
#include "audio/AudioDevices.h"
#include "audio/AudioPlaybackEngine.h"
#include "audio/MediaDevicesSource.h"
#include "core/PreferenceStore.h"
#include "ui/settings/AudioSettingsPage.h"
#include "ui/settings/SettingsWindow.h"

#include "audio/pulse/PulseTestServer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QTest>

namespace {

// Runs while the program's globals are set up, before the tests start, so the environment is
// registered in time. googletest takes ownership of it; the bool only gives the lambda something
// to initialise.
const bool serverChosen = [] {
    ::testing::AddGlobalTestEnvironment(new PulseTestServer);
    return true;
}();

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(TIDEWHELK_PACTL, arguments);
    // waitForFinished() gives false after 10 seconds and also when the program did not start;
    // either fails the test. The output is trimmed because load-module prints the module's index
    // with a newline, and that index goes back to unload-module.
    const bool finished = process.waitForFinished(10000);
    EXPECT_TRUE(finished && process.exitCode() == 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(SettingsAudioPagePulse, choosingNullOutputMovesThePlayer)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    AudioDevices devices(std::make_unique<MediaDevicesSource>());
    // A second sink, where the player starts.
    const QString module = pactl({ "load-module", "module-null-sink", "sink_name=tidewhelk_settings", "rate=48000",
        "channels=2", "sink_properties=device.description=Settings_Sink" });
    // Sinks can turn up in the list some time after the server has them, hence the wait for both.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return devices.device("tidewhelk_settings") && devices.device("tidewhelk_null");
    }, 10000));
    // Stored before the engine is built, so it starts on this sink and the later move is a real
    // one.
    preferences.store().setValue("outputDeviceUID", "tidewhelk_settings");
    AudioPlaybackEngine engine(nullptr, &devices);
    ASSERT_TRUE(engine.activeDevice());
    EXPECT_EQ(engine.activeDevice()->uid, "tidewhelk_settings");

    SettingsWindow window(colors, { .devices = &devices });
    window.view().selectTab(SettingsModel::Tab::audio);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* page = static_cast<AudioSettingsPage*>(window.page(SettingsModel::Tab::audio));
    // -1 stands for no such row and ends the test below.
    int nullRow = -1;
    for (size_t row = 0; row < page->rows().rows().size(); ++row) {
        if (page->rows().rows()[row].title == "Null Output")
            nullRow = static_cast<int>(row);
    }
    ASSERT_GE(nullRow, 0);
    QTest::mouseClick(page->deviceBox()->viewport(), Qt::LeftButton, {}, page->rowRect(nullRow).center());
    EXPECT_EQ(preferences.store().value("outputDeviceUID"), "tidewhelk_null");
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.activeDevice() && engine.activeDevice()->uid == "tidewhelk_null"; },
        10000));
    // The rate tells the two sinks apart, as the first one was loaded with 48000.
    EXPECT_EQ(page->playingThroughLine()->text(), "Playing through Null Output: 44.1 kHz, 2 channels.");
    pactl({ "unload-module", module });
}
