// Texts that a control draws into its picture, offered to screen readers as static texts at
// the places where they are drawn: a picture has no words of its own for them to read. A text
// is made only when a screen reader asks for it; its owner says when it has changed.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

class TDrawnTexts : public QObject {
    Q_OBJECT
public:
    // The text drawn at a place, by the place's index.
    using TTextOf = std::function<QString(int Index)>;

    // One text for each place, in the control's own pixels; the control is the parent.
    TDrawnTexts(QWidget& Control, std::vector<QRect> Places, TTextOf TextOf);
    ~TDrawnTexts() override;

    int Count() const { return int(FTexts.size()); }
    QString Text(int Index) const { return FTextOf(Index); }
    QRect Place(int Index) const { return FTexts[std::size_t(Index)].Place; }
    QWidget& Control() const { return FControl; }

    // The text at Index has changed: a screen reader that has read it is told of its new
    // name. With none, this costs a test.
    void Changed(int Index);

    // The screen reader's view of one text, made when it is first asked for.
    QAccessibleInterface* Accessible(int Index);
    // The index of the text that Interface stands for, or -1.
    int IndexOf(const QAccessibleInterface* Interface) const;

private:
    struct TText {
        QRect Place;
        QAccessible::Id Id = 0; // 0 until a screen reader asks
    };

    QWidget& FControl;
    std::vector<TText> FTexts;
    TTextOf FTextOf;
};

// The drawn texts that a control holds, or nullptr.
TDrawnTexts* DrawnTextsOf(const QWidget& Control);
