// The main window is centred on the desktop as the player sees it: the whole window, frame
// and title bar included.
#pragma once

class QWidget;

void CentreOnDesktop(QWidget& Window);
