#include "KekkaDlg.h"

#include "platform/DefaultButton.h"
#include "platform/Fonts.h"
#include "ui_KekkaDlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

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
    PlaceForShowing();
    OKBtn->setFocus();
    const int Result = exec();
    FLastPos = pos();
    return Result == QDialog::Rejected ? mrCancel : Result;
}

void TKekkaDispDlg::PlaceForShowing()
{
    if (FShownBefore) {
        move(FLastPos);
        return;
    }
    FShownBefore = true;
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (Screen == nullptr)
        return;
    const QRect Area = Screen->geometry();
    const QSize Outer = frameGeometry().size();
    move(Area.left() + std::max(0, (Area.width() - Outer.width()) / 2),
         Area.top() + std::max(0, (Area.height() - Outer.height()) / 2));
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
