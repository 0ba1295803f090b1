/*
 * Presents texts painted on a control to screen readers as child interfaces of that control. An
 * interface is made and registered with Qt when Accessible first asks for it, and its id is kept
 * beside the text's place; an id of 0 means none yet. The interfaces hold no text or place of
 * their own but ask TDrawnTexts each time, through a pointer that turns null when it is destroyed.
 */
#include "platform/DrawnTexts.h"

#include <QPointer>
#include <QWidget>

#include <utility>

namespace {

// One drawn text: a static text without an object of its own, whose parent is the control.
class TDrawnTextAccessible : public QAccessibleInterface {
public:
    TDrawnTextAccessible(TDrawnTexts& Owner, int Index) : FOwner(&Owner), FIndex(Index) {}

    bool isValid() const override { return !FOwner.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QAccessibleInterface* Parent = parent();
        return Parent != nullptr ? Parent->window() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return isValid() ? QAccessible::queryAccessibleInterface(&FOwner->Control()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::StaticText; }

    QString text(QAccessible::Text Kind) const override
    {
        return Kind == QAccessible::Name && isValid() ? FOwner->Text(FIndex) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect Place = FOwner->Place(FIndex);
        // Places are relative to the control and the answer is in screen coordinates: with the
        // control's corner at 300,200, a place at 10,20 is reported at 310,220 in the same size.
        return QRect(FOwner->Control().mapToGlobal(Place.topLeft()), Place.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State State;
        State.readOnly = true;
        State.invisible = !isValid() || !FOwner->Control().isVisible();
        return State;
    }

private:
    QPointer<TDrawnTexts> FOwner;
    int FIndex;
};

} // namespace

TDrawnTexts::TDrawnTexts(QWidget& Control, std::vector<QRect> Places, TTextOf TextOf)
    : QObject(&Control), FControl(Control), FTextOf(std::move(TextOf))
{
    for (const QRect& Place : Places)
        FTexts.push_back({Place, 0});
}

// The interfaces are registered with Qt, which would keep them past the control otherwise.
TDrawnTexts::~TDrawnTexts()
{
    for (const TText& Each : FTexts) {
        if (Each.Id != 0)
            QAccessible::deleteAccessibleInterface(Each.Id);
    }
}

void TDrawnTexts::Changed(int Index)
{
    const QAccessible::Id Id = FTexts[std::size_t(Index)].Id;
    if (Id == 0)
        return; // no screen reader has read it
    // The event carries no text: a reader that wants the new name asks for it through text().
    QAccessibleEvent NameChanged(QAccessible::accessibleInterface(Id), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&NameChanged);
}

QAccessibleInterface* TDrawnTexts::Accessible(int Index)
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    TText& Entry = FTexts[std::size_t(Index)];
    // Qt owns the interface once it is registered, so it is kept by id and not deleted directly.
    if (Entry.Id == 0)
        Entry.Id = QAccessible::registerAccessibleInterface(new TDrawnTextAccessible(*this, Index));
    return QAccessible::accessibleInterface(Entry.Id);
}

int TDrawnTexts::IndexOf(const QAccessibleInterface* Interface) const
{
    for (int Index = 0; Index < Count(); ++Index) {
        const QAccessible::Id Id = FTexts[std::size_t(Index)].Id;
        // Texts with no interface yet are passed over, so a search creates none.
        if (Id != 0 && QAccessible::accessibleInterface(Id) == Interface)
            return Index;
    }
    return -1;
}

TDrawnTexts* DrawnTextsOf(const QWidget& Control)
{
    // The constructor makes TDrawnTexts a child of its control, so it is found there; null where
    // the control has none. Texts of nested widgets are left out.
    return Control.findChild<TDrawnTexts*>(QString(), Qt::FindDirectChildrenOnly);
}
