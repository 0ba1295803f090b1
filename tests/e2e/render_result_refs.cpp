// Renders the result dialog as the end of a game shows it, once for each count given, so
// that the end-to-end check can read the count off a screenshot of the real dialog:
//   zorbel_result_refs OUTPUT-DIR COUNT...   writes OUTPUT-DIR/result-COUNT.png
#include "KekkaDlg.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

namespace {

const QString ResultSuffix = QStringLiteral("切れでした！");

int Usage()
{
    std::fputs("usage: zorbel_result_refs OUTPUT-DIR COUNT...\n", stderr);
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    // Drawn off screen: the picture comes from the widgets' own painting, with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const QDir Output(QString::fromLocal8Bit(argv[1]));
    if (!Output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "zorbel_result_refs: cannot create %s\n", argv[1]);
        return EXIT_FAILURE;
    }
    TKekkaDispDlg Dialog;
    for (int Arg = 2; Arg < argc; ++Arg) {
        bool IsNumber = false;
        const int Count = QString::fromLocal8Bit(argv[Arg]).toInt(&IsNumber);
        if (!IsNumber || Count < 0)
            return Usage();
        Dialog.Label1->setText(QString::number(Count) + ResultSuffix);
        const QString Path = Output.filePath(QStringLiteral("result-%1.png").arg(Count));
        if (!Dialog.grab().save(Path, "PNG")) {
            std::fprintf(stderr, "zorbel_result_refs: cannot write %s\n", qPrintable(Path));
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}
