// The fonts of the program's windows.
#pragma once

#include <QFont>

// The face of the windows' own texts ("ＭＳ Ｐゴシック" on the original desktop; IPAPGothic
// here, drawn with the same widths), with characters Height pixels high.
QFont FormFont(int Height);
