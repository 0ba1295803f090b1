// The system colour that the scoreboard's text is drawn in, readable from any thread.
//
// Qt's palette belongs to the user-interface thread: reading it on the timer's thread while
// the palette or the theme changes may read freed data. So the user-interface thread keeps a
// copy, taken at start and again at every change of the application's palette, and drawing
// on either thread reads the copy.
#pragma once

#include "platform/Types.h"

// The window-text colour of the application's palette, as last seen.
TColor32 WindowTextColor();

// Starts following the application's palette. Call once on the user-interface thread,
// after the Qt application exists; until then the colour is black, Qt's default.
void FollowSystemColors();
