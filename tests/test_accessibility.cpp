// What a screen reader is told: every control, menu and menu command of the main window and
// of the result dialog has a name and a role, the result dialog's line is read as the count
// it shows, also after the game has changed it, and as the open dialog's description; the
// scoreboard's two texts are static texts on the playfield; the dialog's bevel is not there.
#include "KekkaDlg.h"
#include "support/FakeTimeServices.h"
#include "support/ScoreboardReference.h"
#include "support/ZorbelFormAccess.h"
#include "ZorbelMainUnit.h"

#include <QAccessible>
#include <QAction>
#include <QEventLoop>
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

struct ProgramsDialog {
    explicit ProgramsDialog(TKekkaDispDlg& Dialog) { KekkaDispDlg = &Dialog; }
    ~ProgramsDialog() { KekkaDispDlg = nullptr; }
};

// At the end of a real game, what the reader finds on the open dialog is the count: as the
// line's name, and as the dialog's description, which a screen reader speaks as it opens.
TEST_F(Accessibility, ResultOfAGameIsReadFromTheOpenDialog)
{
    const struct {
        int Count;
        const char* Line;
    } Games[] = {{3, "3切れでした！"}, {0, "0切れでした！"}, {12, "12切れでした！"}};
    ProgramsDialog UseDialog(Dialog);
    TZorbelFormTestAccess Game(Form);
    for (const auto& Each : Games) {
        SCOPED_TRACE(Each.Line);
        Game.CutCount() = Each.Count;
        Game.SetTimeUp(true);
        std::string LineWhileOpen, DescriptionWhileOpen;
        QTimer::singleShot(0, &Dialog, [&] {
            LineWhileOpen = NameOf(InterfaceOf(Dialog.Label1));
            DescriptionWhileOpen = InterfaceOf(&Dialog).text(QAccessible::Description).toStdString();
            Dialog.done(mrOk);
        });
        bool Done = false;
        Form.ApplicationEvents1Idle(nullptr, Done);
        EXPECT_EQ(LineWhileOpen, Each.Line);
        EXPECT_EQ(DescriptionWhileOpen, Each.Line);
    }
}

// The bevel is drawn for looks: the reader walks the dialog's line and its OK, and nothing
// else, and each child is found again at its own index.
TEST_F(Accessibility, ResultDialogLeavesOutItsBevel)
{
    QAccessibleInterface& Window = InterfaceOf(&Dialog);
    std::vector<QObject*> Children;
    for (int Index = 0; Index < Window.childCount(); ++Index) {
        QAccessibleInterface* Child = Window.child(Index);
        ASSERT_NE(Child, nullptr) << "child " << Index;
        Children.push_back(Child->object());
        EXPECT_EQ(Window.indexOfChild(Child), Index);
        EXPECT_EQ(Child->parent(), &Window);
    }
    EXPECT_EQ(Children, (std::vector<QObject*>{Dialog.Label1, Dialog.OKBtn}));
    EXPECT_EQ(Window.indexOfChild(&InterfaceOf(Dialog.Bevel1)), -1);
}

// The scoreboard's texts, as the reader finds them on the playfield after START!.
std::vector<std::string> ScoreTextsOf(QWidget* Playfield)
{
    QAccessibleInterface& Field = InterfaceOf(Playfield);
    std::vector<std::string> Texts;
    for (int Index = 0; Index < Field.childCount(); ++Index) {
        QAccessibleInterface* Child = Field.child(Index);
        if (Child == nullptr || Child->role() != QAccessible::StaticText)
            continue;
        Texts.push_back(NameOf(*Child));
        EXPECT_EQ(Field.indexOfChild(Child), Index);
        EXPECT_EQ(Child->parent(), &Field);
    }
    return Texts;
}

using Score = std::vector<std::string>;

// The time as the scoreboard shows it, with the user's decimal separator.
std::string TimeText(const char* Seconds, const char* Hundredths)
{
    return std::string("Time :") + Seconds + ExpectedDecimalSeparator().toStdString() + Hundredths;
}

// The texts lie where the frame draws them, in the top corners: the count from x 8, the
// time from x 390, both from y 8.
TEST_F(Accessibility, ScoreboardTextsLieWhereTheyAreDrawn)
{
    QAccessibleInterface& Field = InterfaceOf(Form.ZorbelImage);
    ASSERT_EQ(Field.childCount(), 3);
    EXPECT_EQ(Field.child(0)->object(), Form.Button1);
    const QPoint Origin = Form.ZorbelImage->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(Field.child(1)->rect().topLeft() - Origin, QPoint(8, 8));
    EXPECT_EQ(Field.child(2)->rect().topLeft() - Origin, QPoint(390, 8));
    EXPECT_GE(Field.child(1)->rect().height(), 24);
    EXPECT_LE(Field.child(1)->rect().right() - Origin.x(), 389) << "the count's place runs into the time's";
    EXPECT_GE(Field.child(2)->rect().right() - Origin.x(), 499 - 1);
    EXPECT_EQ(Field.childAt(Origin.x() + 400, Origin.y() + 20), Field.child(2));
}

// Runs the event loop until the scoreboard reads Want, for at most LimitMs.
bool ReadsWithin(QWidget* Playfield, const Score& Want, int LimitMs)
{
    QEventLoop Loop;
    QTimer Poll, Limit;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (ScoreTextsOf(Playfield) == Want)
            Loop.quit();
    });
    QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Poll.start(5);
    Limit.start(LimitMs);
    Loop.exec();
    return ScoreTextsOf(Playfield) == Want;
}

// The count follows each cut at once; the time is read out once a second while a game runs,
// not at every tick; the end of the game shows its last count at 15.00, the reset 0 and 0.00.
TEST_F(Accessibility, ScoreboardIsReadAsItIsShown)
{
    ProgramsDialog UseDialog(Dialog);
    TZorbelFormTestAccess Game(Form);
    EXPECT_EQ(ScoreTextsOf(Form.ZorbelImage), (Score{"Count:0", TimeText("0", "00")}));
    Fake.SetTime(1000);
    Form.Button1Click(Form.Button1);
    ASSERT_TRUE(Game.ScoreReadTimer()->isActive());
    EXPECT_EQ(Game.ScoreReadTimer()->interval(), 1000);
    Game.Stroke({250, 100}, {252, 250});
    EXPECT_EQ(ScoreTextsOf(Form.ZorbelImage), (Score{"Count:1", TimeText("0", "00")}));
    Fake.Advance(3456);
    Fake.FireAll();
    EXPECT_EQ(ScoreTextsOf(Form.ZorbelImage), (Score{"Count:1", TimeText("0", "00")})) << "read out at a tick";
    EXPECT_TRUE(ReadsWithin(Form.ZorbelImage, {"Count:1", TimeText("3", "46")}, 3000));

    // Past the limit, with the end of the game held back, the ticks measure and draw nothing:
    // the time read out stays the one on screen.
    Game.G.TimeUp() = true;
    Game.Elapsed() = 17000;
    EXPECT_FALSE(ReadsWithin(Form.ZorbelImage, {"Count:1", TimeText("17", "00")}, 1500)) << "read out a time never shown";

    Game.SetTimeUp(true);
    Fake.Advance(20000);
    QTimer::singleShot(0, &Dialog, [&] {
        EXPECT_EQ(ScoreTextsOf(Form.ZorbelImage), (Score{"Count:1", TimeText("15", "00")}));
        Dialog.done(mrOk);
    });
    bool Done = false;
    Form.ApplicationEvents1Idle(nullptr, Done);
    EXPECT_EQ(ScoreTextsOf(Form.ZorbelImage), (Score{"Count:0", TimeText("0", "00")}));
    EXPECT_FALSE(Game.ScoreReadTimer()->isActive());
}

} // namespace
