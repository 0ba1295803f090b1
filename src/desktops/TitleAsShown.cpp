/*
 * Compares the title with those of the visible top-level windows; several matches still give <2>.
 */
#include "desktops/TitleAsShown.h"

#include <QApplication>
#include <QWidget>

QString TitleAsShown(const QString& Title)
{
    for (const QWidget* Window : QApplication::topLevelWidgets())
        if (Window->isVisible() && Window->windowTitle() == Title)
            return Title + QStringLiteral(" <2>");
    return Title;
}
