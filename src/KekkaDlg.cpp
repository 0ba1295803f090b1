#include "KekkaDlg.h"

#include "platform/Application.h"
#include "platform/DefaultButton.h"
#include "platform/Fonts.h"
#include "platform/FramePlacement.h"
#include "ui_KekkaDlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

TKekkaDispDlg* KekkaDispDlg = nullptr;

namespace {

constexpr int DialogFontHeight = 12;
constexpr int LabelFontHeight = 24; // the result in large characters

} // namespace

TKekkaDispDlg::TKekkaDispDlg(QWidget* Parent) : QDialog(Parent), FUi(std::make_unique<Ui::TKekkaDispDlg>())
{
    FUi->setupUi(this);
    OKBtn = FUi->OKBtn;
    Bevel1 = FUi->Bevel1;
    Label1 = FUi->Label1;
    setFont(FormFont(DialogFontHeight));
    Label1->setFont(FormFont(LabelFontHeight));
    // A fixed dialog frame: no resizing, no minimise or maximise button, a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    MakeDefaultButton(this, OKBtn);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
}

TKekkaDispDlg::~TKekkaDispDlg() = default;

int TKekkaDispDlg::ShowModal()
{
    TieToMainWindow(*this);
    PlaceForShowing();
    OKBtn->setFocus();
    const int Result = exec();
    FLastPos = pos();
    return Result == QDialog::Rejected ? mrCancel : Result;
}

// Placed by the outer frame: centred on the screen at the first showing, and where the
// player left it at every later one.
void TKekkaDispDlg::PlaceForShowing()
{
    if (FShownBefore) {
        const QPoint LastPos = FLastPos;
        PlaceByFrame(*this, [LastPos](QSize) { return LastPos; });
        return;
    }
    FShownBefore = true;
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (Screen == nullptr)
        return;
    const QRect Area = Screen->geometry();
    PlaceByFrame(*this, [Area](QSize Frame) { return CentredIn(Area, Frame); });
}

// The close button and the system's close command end the dialog with mrCancel.
void TKekkaDispDlg::reject()
{
    done(mrCancel);
}

// OK is not a cancel button: Esc leaves the dialog open.
void TKekkaDispDlg::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}
