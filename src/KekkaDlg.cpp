#include "KekkaDlg.h"

#include "platform/Application.h"
#include "platform/DefaultButton.h"
#include "platform/Fonts.h"
#include "desktops/FramePlacement.h"
#include "desktops/TieToMainWindow.h"
#include "ui_KekkaDlg.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

TKekkaDispDlg* KekkaDispDlg = nullptr;

namespace {

constexpr int DialogFontHeight = 12;
constexpr int LabelFontHeight = 24; // the result in large characters

// What a screen reader finds in the dialog: OK and the line, not the bevel, which is drawn
// for looks alone and would be read out as a nameless frame.
class TResultDialogAccessible : public QAccessibleWidget {
public:
    explicit TResultDialogAccessible(TKekkaDispDlg* Dialog) : QAccessibleWidget(Dialog, QAccessible::Dialog) {}

    int childCount() const override { return QAccessibleWidget::childCount() - (BevelIndex() >= 0 ? 1 : 0); }

    QAccessibleInterface* child(int Index) const override
    {
        const int Bevel = BevelIndex();
        return QAccessibleWidget::child(Bevel >= 0 && Index >= Bevel ? Index + 1 : Index);
    }

    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        const int Index = QAccessibleWidget::indexOfChild(Child);
        const int Bevel = BevelIndex();
        if (Bevel < 0 || Index < Bevel)
            return Index;
        return Index == Bevel ? -1 : Index - 1;
    }

private:
    int BevelIndex() const
    {
        const QWidget* Bevel = static_cast<TKekkaDispDlg*>(widget())->Bevel1;
        for (int Index = 0; Index < QAccessibleWidget::childCount(); ++Index) {
            const QAccessibleInterface* Each = QAccessibleWidget::child(Index);
            if (Each != nullptr && Each->object() == Bevel)
                return Index;
        }
        return -1;
    }
};

QAccessibleInterface* ResultDialogAccessible(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String("TKekkaDispDlg") && Object != nullptr)
        return new TResultDialogAccessible(static_cast<TKekkaDispDlg*>(Object));
    return nullptr;
}

} // namespace

TKekkaDispDlg::TKekkaDispDlg(QWidget* Parent) : QDialog(Parent), FUi(std::make_unique<Ui::TKekkaDispDlg>())
{
    static const bool AccessibleInstalled = (QAccessible::installFactory(ResultDialogAccessible), true);
    (void)AccessibleInstalled;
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
    TieToMainWindow(*this, Application != nullptr ? Application->MainForm() : nullptr);
    PlaceForShowing();
    // Orca reads a dialog's description as the dialog opens, but not a label of a single
    // word, which a Japanese line is to it: the line shown is also the description.
    setAccessibleDescription(Label1->text());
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
