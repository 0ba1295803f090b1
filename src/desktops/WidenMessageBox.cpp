#include "desktops/WidenMessageBox.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QString>

// Qt's own title bar, which a native Wayland window gets where the compositor leaves the
// frame to the program (mutter, weston), centres the title, 14 pixels high, over the whole
// width and clips it 77 pixels short of the right edge, where its buttons sit; its border is
// 3 pixels wide on either side. The client width that shows the whole title there:
int ClientWidthForWholeTitle(const QString& Title)
{
    constexpr int TitlePixelSize = 14, ButtonsRight = 77, Borders = 2 * 3, Slack = 4;
    QFont Font;
    Font.setPixelSize(TitlePixelSize);
    return QFontMetrics(Font).horizontalAdvance(Title) + 2 * ButtonsRight - Borders + Slack;
}

void WidenMessageBox(QMessageBox& Box, int Width)
{
    auto* Grid = qobject_cast<QGridLayout*>(Box.layout());
    if (Grid == nullptr)
        return;
    Grid->addItem(new QSpacerItem(Width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), Grid->rowCount(), 0, 1,
                  Grid->columnCount());
}
