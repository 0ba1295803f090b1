// A message box wide enough for its title to show whole in the title bar, as the window
// manager shows it: also in the title bar Qt draws on a native Wayland window.
#pragma once

class QMessageBox;
class QString;

// The narrowest client width at which a title bar shows the title whole (Qt's own Wayland
// title bar, with its buttons on either side; KWin's Breeze needs less), and a message box
// made at least that wide.
int ClientWidthForWholeTitle(const QString& Title);
void WidenMessageBox(QMessageBox& Box, int Width);
