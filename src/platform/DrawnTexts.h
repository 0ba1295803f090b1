// Texts that a control draws into its picture, offered to screen readers as static texts at
// the places where they are drawn: a picture has no words of its own for them to read.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QRect>
#include <QString>

#include <vector>

class QWidget;

class TDrawnTexts : public QObject {
    Q_OBJECT
public:
    // One text for each place, in the control's own pixels; the control is the parent.
    TDrawnTexts(QWidget& Control, std::vector<QRect> Places);
    ~TDrawnTexts() override;

    int Count() const { return int(FTexts.size()); }
    QString Text(int Index) const { return FTexts[std::size_t(Index)].Text; }
    QRect Place(int Index) const { return FTexts[std::size_t(Index)].Place; }
    QWidget& Control() const { return FControl; }

    // A text that changes is announced as a new name, to a screen reader that has asked for
    // it; an unchanged text costs a comparison.
    void SetText(int Index, const QString& Text);

    // The screen reader's view of one text, made when it is first asked for.
    QAccessibleInterface* Accessible(int Index);
    // The index of the text that Interface stands for, or -1.
    int IndexOf(const QAccessibleInterface* Interface) const;

private:
    struct TText {
        QRect Place;
        QString Text;
        QAccessible::Id Id = 0; // 0 until a screen reader asks
    };

    QWidget& FControl;
    std::vector<TText> FTexts;
};

// The drawn texts that a control holds, or nullptr.
TDrawnTexts* DrawnTextsOf(const QWidget& Control);
