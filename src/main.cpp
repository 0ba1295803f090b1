// ゾルベル: slice the green bar with quick vertical strokes for 15 seconds.
#include "KekkaDlg.h"
#include "ZorbelMainUnit.h"
#include "platform/Application.h"
#include "desktops/PlatformChoice.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts with a long message when it finds no display; say it in one line instead.
bool HasDisplay()
{
    const bool PlatformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
    return PlatformChosen || std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("zorbel: no display found (DISPLAY is not set); run it on a desktop, or headless with xvfb-run\n",
                   stderr);
        return EXIT_FAILURE;
    }
    ChoosePlatform();
    TApplication App;
    Application->Initialize(argc, argv);
    Application->SetTitle(QStringLiteral("ゾルベル"));
    // How the desktop knows the program: the window class (the menu entry's StartupWMClass,
    // whatever the binary is called) and the menu entry's own name.
    QCoreApplication::setApplicationName(QStringLiteral("zorbel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.zorbel.Zorbel"));
    Application->CreateForm(ZorbelForm);
    Application->CreateForm(KekkaDispDlg);
    return Application->Run();
}
