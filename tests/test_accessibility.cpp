// What a screen reader is told: every control, menu and menu command of the main window and
// of the result dialog has a name and a role, and the result dialog's line is read as the
// count it shows, also after the game has changed it.
#include "KekkaDlg.h"
#include "support/FakeTimeServices.h"
#include "support/ZorbelFormAccess.h"
#include "ZorbelMainUnit.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {


std::string NameOf(QAccessibleInterface& Interface)
{
    return Interface.text(QAccessible::Name).toStdString();
}

QAccessibleInterface& InterfaceOf(QObject* Object)
{
    QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Object);
    if (Interface == nullptr)
        throw std::runtime_error("no accessible interface for " + Object->objectName().toStdString());
    return *Interface;
}

class Accessibility : public ::testing::Test {
protected:
    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake{Fake};
    TZorbelForm Form;
    TKekkaDispDlg Dialog;
};

struct Expected {
    const char* What;
    QObject* Object;
    QAccessible::Role Role;
    const char* Name;
    bool Described; // a description that says what it is for
};

void ExpectNamesAndRoles(const std::vector<Expected>& Table)
{
    for (const Expected& Each : Table) {
        SCOPED_TRACE(Each.What);
        QAccessibleInterface& Interface = InterfaceOf(Each.Object);
        EXPECT_EQ(Interface.object(), Each.Object);
        EXPECT_EQ(Interface.role(), Each.Role);
        EXPECT_EQ(NameOf(Interface), Each.Name);
        EXPECT_EQ(!Interface.text(QAccessible::Description).isEmpty(), Each.Described);
    }
}

TEST_F(Accessibility, MainWindowControlsHaveNamesAndRoles)
{
    ExpectNamesAndRoles({
        {"main window", &Form, QAccessible::Window, "ゾルベル", false},
        {"START!", Form.Button1, QAccessible::Button, "START!", true},
        {"menu bar", Form.MainMenu1, QAccessible::MenuBar, "メニュー", false},
        {"system menu", Form.S1, QAccessible::PopupMenu, "システム", false},
        {"help menu", Form.Help1, QAccessible::PopupMenu, "ヘルプ", false},
    });
}

// The playfield is a picture that the program draws: screen readers present it as a graphic.
TEST_F(Accessibility, PlayfieldIsANamedDrawingArea)
{
    QAccessibleInterface& Field = InterfaceOf(Form.ZorbelImage);
    EXPECT_EQ(NameOf(Field), "プレイフィールド");
    EXPECT_FALSE(Field.text(QAccessible::Description).isEmpty()) << "it should say how to cut";
    const QAccessible::Role Role = Field.role();
    EXPECT_EQ(Role, QAccessible::Graphic) << "role " << Role;
    // START! lies on the playfield, and is found there.
    bool HoldsStart = false;
    for (int Index = 0; Index < Field.childCount(); ++Index)
        HoldsStart = HoldsStart || Field.child(Index)->object() == Form.Button1;
    EXPECT_TRUE(HoldsStart);
}

struct MenuEntry {
    QAction* Action;
    QAccessible::Role Role;
    const char* Name; // the text without its access-key marker
    const char* Shortcut; // nullptr where none is checked
};

// The entries of one menu as the reader walks them, in order.
void ExpectMenuEntries(QObject* Menu, const std::vector<MenuEntry>& Entries)
{
    QAccessibleInterface& Interface = InterfaceOf(Menu);
    ASSERT_EQ(Interface.childCount(), int(Entries.size()));
    for (int Index = 0; Index < Interface.childCount(); ++Index) {
        const MenuEntry& Want = Entries[std::size_t(Index)];
        SCOPED_TRACE(Want.Name);
        QAccessibleInterface* Item = Interface.child(Index);
        ASSERT_NE(Item, nullptr);
        EXPECT_EQ(Item->object(), Want.Action);
        EXPECT_EQ(Item->role(), Want.Role);
        EXPECT_EQ(NameOf(*Item), Want.Name);
        if (Want.Shortcut != nullptr) {
            EXPECT_EQ(Item->text(QAccessible::Accelerator).toStdString(), Want.Shortcut);
        }
    }
}

TEST_F(Accessibility, MenusAndTheirCommandsAreNamedWithTheirKeys)
{
    ExpectMenuEntries(Form.MainMenu1, {
                                          {Form.S1->menuAction(), QAccessible::MenuItem, "システム(S)", "Alt+S"},
                                          {Form.Help1->menuAction(), QAccessible::MenuItem, "ヘルプ(H)", "Alt+H"},
                                      });
    ExpectMenuEntries(Form.S1, {
                                   {Form.N2, QAccessible::MenuItem, "ゲーム開始(G)", "Ctrl+R"},
                                   {Form.N1, QAccessible::Separator, "", nullptr},
                                   {Form.Exit1, QAccessible::MenuItem, "終了(X)", nullptr},
                               });
    ExpectMenuEntries(Form.Help1, {
                                      {Form.A1, QAccessible::MenuItem, "バージョン情報(A)", nullptr},
                                  });
}

TEST_F(Accessibility, ResultDialogControlsHaveNamesAndRoles)
{
    ExpectNamesAndRoles({
        {"result dialog", &Dialog, QAccessible::Dialog, "結果報告", false},
        {"OK", Dialog.OKBtn, QAccessible::Button, "OK", true},
        {"result line", Dialog.Label1, QAccessible::StaticText, "Label1", false},
    });
}

// The line is set the way the end of a game sets it, and the reader gets the new text as its
// name. (That a name change is announced to a running screen reader is Qt's own: QLabel
// sends it while an assistive technology is active, which the offscreen platform never is.)
TEST_F(Accessibility, ResultLineIsReadAsTheCountItShows)
{
    for (const char* Shown : {"3切れでした！", "0切れでした！", "12切れでした！"}) {
        const QString Text = QString::fromUtf8(Shown);
        SCOPED_TRACE(Text.toStdString());
        Dialog.Label1->setText(Text);
        QAccessibleInterface& Line = InterfaceOf(Dialog.Label1);
        EXPECT_EQ(NameOf(Line), Text.toStdString());
        EXPECT_EQ(Line.role(), QAccessible::StaticText);
    }
}

// At the end of a real game, what the reader finds on the open dialog is the count.
TEST_F(Accessibility, ResultOfAGameIsReadFromTheOpenDialog)
{
    struct ProgramsDialog {
        explicit ProgramsDialog(TKekkaDispDlg& Dialog) { KekkaDispDlg = &Dialog; }
        ~ProgramsDialog() { KekkaDispDlg = nullptr; }
    } UseDialog(Dialog);
    TZorbelFormTestAccess Game(Form);
    Game.CutCount() = 3;
    Game.SetTimeUp(true);
    std::string ReadWhileOpen;
    QTimer::singleShot(0, &Dialog, [&] {
        ReadWhileOpen = NameOf(InterfaceOf(Dialog.Label1));
        Dialog.done(mrOk);
    });
    bool Done = false;
    Form.ApplicationEvents1Idle(nullptr, Done);
    EXPECT_EQ(ReadWhileOpen, "3切れでした！");
}

} // namespace
