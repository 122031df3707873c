/*
 * Gives the editor's two tools a fixed listing order and a text name each.
 */
#pragma once

#include <array>
#include <string_view>

enum class MIDIEditorTool { arrow, pencil };

inline constexpr std::array<MIDIEditorTool, 2> allMIDIEditorTools { MIDIEditorTool::arrow, MIDIEditorTool::pencil };

constexpr std::string_view rawValue(MIDIEditorTool tool)
{
    return tool == MIDIEditorTool::arrow ? "arrow" : "pencil";
}
