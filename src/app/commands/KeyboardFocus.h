#pragma once

// The panel the main window's arrow keys drive; the window keeps exactly one.
enum class KeyboardFocus { renders, effectChain, browser, source };
