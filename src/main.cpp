// ゾルベル: slice the green bar with quick vertical strokes for 15 seconds.
#include "KekkaDlg.h"
#include "desktops/WindowSystemCheck.h"
#include "ZorbelMainUnit.h"
#include "platform/Application.h"
#include "desktops/PlatformChoice.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    ChoosePlatform();
    if (const std::string Reason = UnreachableWindowSystemsHere(); !Reason.empty()) {
        std::fprintf(stderr, "%s\n", NoWindowLine(Reason, argv[0]).c_str());
        return EXIT_FAILURE;
    }
    TApplication App;
    std::optional<TPlatformStartGuard> PlatformStart(std::in_place, argv[0]);
    Application->Initialize(argc, argv);
    PlatformStart.reset();
    Application->SetTitle(QStringLiteral("ゾルベル"));
    // How the desktop knows the program: the window class (the menu entry's StartupWMClass,
    // whatever the binary is called) and the menu entry's own name.
    QCoreApplication::setApplicationName(QStringLiteral("zorbel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.zorbel.Zorbel"));
    Application->CreateForm(ZorbelForm);
    Application->CreateForm(KekkaDispDlg);
    return Application->Run();
}
