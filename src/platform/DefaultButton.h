// The default button of a window: Enter pressed without Shift, Ctrl or Alt clicks it while
// it can take the focus (shown and enabled), whichever control has the focus; Enter with
// a modifier does not, not even while the button has the focus itself, and neither do the
// repeats of a held Enter (which would close a dialog and then press the button under it).
#pragma once

class QPushButton;
class QWidget;

// Makes Button the default button of Window, for the life of the button.
void MakeDefaultButton(QWidget* Window, QPushButton* Button);
