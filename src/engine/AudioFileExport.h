#pragma once

#include "core/AppSettings.h"
#include "core/AudioBuffer.h"
#include "engine/SoundItem.h"

#include <QString>

#include <optional>

// Writes a render to a new file in `folder` (or its "generation N" subfolder,
// made with any missing parents) and returns the file's path: 2 channels at
// the render's sample rate, WAV or AIFF, 16 or 24 bit integer (clipped at full
// scale) or 32 bit float. The file is written whole before it gets its name,
// the render's title with " (k)" added from k = 2 on while the name is taken;
// neither an existing file nor a second export running at the same time is
// ever overwritten, and a failed or killed export leaves no cut file under a
// render's name, on file systems without hard links (FAT, exFAT) too; what a
// killed export leaves (a hidden file, or where the file system can only
// rename over a name an empty reservation) goes with the next export into the
// folder. New files and folders get 0666 / 0777 less the umask the process
// started with.
//
// Throws AudioFileExportError (missingBuffer before touching the disk;
// cannotWrite from the integer AIFF writer, with the system's reason when it
// has one), AudioFileError (the WAV and float writer) or std::runtime_error
// when the folder cannot be made ("The folder "generation 1" could not be made:
// Read-only file system."). Blocks; may run on any thread, one render per call.
QString exportRender(const SoundItem& render, const QString& folder, ExportFormat format, ExportBitDepth bitDepth,
    bool generationSubfolder);

// A 2-channel copy of the buffer (mono doubled, further channels dropped), or
// the buffer itself when it already has 2 channels or has none. Any thread.
AudioBufferPtr stereoBuffer(const AudioBufferPtr& buffer);

// "wav" or "aif".
QString exportFileExtension(ExportFormat format);

// A name made safe as one folder or file name: "/", ":" and NUL become "-";
// everything else, white space at either end included, stays.
QString exportSafeName(const QString& name);

// The folder named after a source: its safe name with white space trimmed at
// both ends, or nothing when that is empty, "." or "..".
std::optional<QString> exportFolderName(const QString& sourceName);
