// The result dialog: one line of large text above an OK button.
#pragma once

#include <QDialog>
#include <QPoint>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
namespace Ui {
class TKekkaDispDlg;
}

// Modal results.
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class TKekkaDispDlg : public QDialog {
    Q_OBJECT
public:
    explicit TKekkaDispDlg(QWidget* Parent = nullptr);
    ~TKekkaDispDlg() override;

    QPushButton* OKBtn;
    QFrame* Bevel1;
    QLabel* Label1;

    // Shows the dialog modally and answers how it was closed: mrOk by OK, Enter or Space,
    // mrCancel by the close button or when the application ends. The first showing centres
    // it on the screen; later ones open it where it was last closed.
    int ShowModal();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void PlaceForShowing();

    std::unique_ptr<Ui::TKekkaDispDlg> FUi;
    bool FShownBefore = false;
    QPoint FLastPos;
};

extern TKekkaDispDlg* KekkaDispDlg;
