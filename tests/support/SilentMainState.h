/*
 * Wires a MainState to the layout, command registry and creature settings held in the same struct,
 * and hands it an output and a creature world of its own. The output keeps only a running flag and
 * a counter, enough to answer its caller without any audio device. madeUpColumns() is static and
 * touches none of this, so its result reaches a state only if the caller puts it there.
 */
#pragma once

// A main window's state for pictures and benchmarks: real shared objects, a
// preview output that plays nothing, a creature world that shows nothing, no
// plug-ins, and columns of made-up renders.

#include "app/commands/CommandRegistry.h"
#include "app/creatures/EmptyCreatureWorld.h"
#include "app/layout/PanelLayout.h"
#include "app/main/MainState.h"
#include "app/settings/CreatureSettings.h"
#include "audio/PreviewOutput.h"

#include <QDir>
#include <QString>

#include <memory>

class SilentPreviewOutput : public PreviewOutput {
public:
    bool isRunning() const override { return running_; }
    void start() override { running_ = true; }
    void stop() override { running_ = false; }
    bool setDevice(const QString&) override { return true; }
    // The same format whatever setDevice() was given, as that name is dropped.
    AudioFormat outputFormat() const override { return { 48000, 2 }; }
    void replacePlayer() override {}
    void stopPlayer() override {}
    // The buffer is dropped unplayed, but each call still gets a new number: 1 first, then 2.
    uint64_t schedule(PreviewBufferPtr) override { return ++serial_; }
    void startPlayer() override {}
    void pausePlayer() override {}
    void setPlayerVolume(float) override {}
    // Empty even after start() and startPlayer(), because no playback position advances here.
    std::optional<int64_t> playerSampleTime() const override { return std::nullopt; }

private:
    bool running_ = false;
    uint64_t serial_ = 0;
};

struct SilentMainState {
    PanelLayout layout;
    CommandRegistry commands;
    CreatureSettings creatureSettings;
    // Declared last so that it is destroyed first, while the three objects passed to it still
    // exist.
    std::unique_ptr<MainState> state;

    explicit SilentMainState(const QString& desktopFolder = QDir::tempPath())
    {
        state = std::make_unique<MainState>(MainState::Setup {
            .layout = layout,
            .commands = commands,
            .creatureSettings = creatureSettings,
            .creatureWorld = std::make_unique<EmptyCreatureWorld>(),
            .previewOutput = std::make_unique<SilentPreviewOutput>(),
            .desktopFolder = desktopFolder,
            .effectDescriptors = [] { return std::vector<PluginDescriptor> {}; },
        });
    }

    // `columns` columns of `rows` renders each, titled from the source "Kick",
    // numbered generation.variation and without audio.
    static RenderColumns::Columns madeUpColumns(int columns, int rows)
    {
        // `columns` must not be negative, since the cast would make it a huge size; zero `rows`
        // leaves each column empty.
        RenderColumns::Columns made(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            for (int row = 0; row < rows; ++row) {
                SoundItem item;
                item.rootTitle = QStringLiteral("Kick");
                item.plainTitle = item.rootTitle;
                // Indices count from 0 and numbers from 1: column 1, row 2 becomes generation 2,
                // variation 3, numbers { 2, 3 }.
                item.generation = column + 1;
                item.variation = row + 1;
                item.numbers = { column + 1, row + 1 };
                made[static_cast<std::size_t>(column)].push_back(std::move(item));
            }
        }
        return made;
    }
};
