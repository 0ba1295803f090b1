// The title as a window manager may show it: KWin tells apart windows of the same title by
// numbering the later ones ("ゾルベル <2>"), so a title that an open window has already
// gains that number.
#pragma once

#include <QString>

QString TitleAsShown(const QString& Title);
