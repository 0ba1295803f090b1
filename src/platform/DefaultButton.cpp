#include "platform/DefaultButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

bool IsEnter(const QKeyEvent* Event)
{
    return Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
}

// The keypad's Enter carries the keypad flag; that is no modifier.
bool IsPlain(const QKeyEvent* Event)
{
    return (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Watches the button (a focused push button would click on any Enter) and the window
// (which gets the Enter keys that no control took).
class TDefaultButtonFilter : public QObject {
public:
    TDefaultButtonFilter(QWidget* Window, QPushButton* Button) : QObject(Button), FWindow(Window), FButton(Button)
    {
        Button->installEventFilter(this);
        Window->installEventFilter(this);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::KeyPress || FButton.isNull())
            return false;
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (!IsEnter(Key))
            return false;
        if (!IsPlain(Key) || Key->isAutoRepeat())
            return true; // swallowed: a modified Enter does nothing, nor does a held one
        if (Watched == FWindow && FButton->isVisible() && FButton->isEnabled()) {
            FButton->click();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> FWindow;
    QPointer<QPushButton> FButton;
};

} // namespace

void MakeDefaultButton(QWidget* Window, QPushButton* Button)
{
    Button->setDefault(true);
    new TDefaultButtonFilter(Window, Button);
}
