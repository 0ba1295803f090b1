// The result dialog's look as its form gives it: caption, fixed client size, the bevel,
// the centred label in large characters and the default OK button, the only control that
// takes the focus. Its modal showing is tested with the flow of a game.
#include "KekkaDlg.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ios>

namespace {

constexpr QSize ClientSize(313, 102);

class ResultDialog : public ::testing::Test {
protected:
    TKekkaDispDlg Dialog;
};

TEST_F(ResultDialog, CaptionAndFixedClientSize)
{
    EXPECT_EQ(Dialog.windowTitle().toStdString(), "結果報告");
    EXPECT_EQ(Dialog.size(), ClientSize);
    EXPECT_EQ(Dialog.minimumSize(), ClientSize);
    EXPECT_EQ(Dialog.maximumSize(), ClientSize);
    EXPECT_FALSE(Dialog.isSizeGripEnabled());
    EXPECT_FALSE(Dialog.isVisible()) << "the dialog is hidden until a game ends";

    // A dialog frame: a close button, but no minimise or maximise button.
    const Qt::WindowFlags Flags = Dialog.windowFlags();
    EXPECT_TRUE(Flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMaximizeButtonHint));

    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    Dialog.resize(ClientSize * 2);
    EXPECT_EQ(Dialog.size(), ClientSize) << "the user cannot resize it";
    Dialog.hide();
}

// Each control lies centred on the client width: the label inside the bevel, OK below.
TEST_F(ResultDialog, ControlsWhereTheFormPutsThem)
{
    const struct {
        const char* Name;
        QWidget* Control;
        QRect Geometry;
    } Placements[] = {
        {"Bevel1", Dialog.Bevel1, {8, 8, 297, 49}},
        {"Label1", Dialog.Label1, {24, 16, 265, 24}},
        {"OKBtn", Dialog.OKBtn, {119, 68, 75, 25}},
    };
    for (const auto& Each : Placements) {
        SCOPED_TRACE(Each.Name);
        ASSERT_NE(Each.Control, nullptr);
        EXPECT_EQ(Each.Control->parentWidget(), &Dialog);
        EXPECT_EQ(Each.Control->geometry(), Each.Geometry);
        EXPECT_EQ(2 * Each.Control->x() + Each.Control->width(), Dialog.width()) << "not centred";
    }
    EXPECT_TRUE(Dialog.Bevel1->geometry().contains(Dialog.Label1->geometry()));
    EXPECT_GT(Dialog.OKBtn->geometry().top(), Dialog.Bevel1->geometry().bottom());
}

TEST_F(ResultDialog, BevelIsAnEtchedFrame)
{
    EXPECT_NE(Dialog.Bevel1->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(Dialog.Bevel1->frameShadow(), QFrame::Sunken);
    EXPECT_GT(Dialog.Bevel1->frameWidth(), 0);
}

TEST_F(ResultDialog, LabelIsOneCentredLineOfLargeText)
{
    const QLabel& Label = *Dialog.Label1;
    EXPECT_EQ(Label.text().toStdString(), "Label1") << "the design text, replaced before every showing";
    EXPECT_TRUE(Label.alignment().testFlag(Qt::AlignHCenter));
    EXPECT_TRUE(Label.alignment().testFlag(Qt::AlignTop));
    EXPECT_FALSE(Label.wordWrap());
    EXPECT_EQ(Label.textFormat(), Qt::PlainText);
    EXPECT_EQ(Label.font().pixelSize(), 24);
    EXPECT_EQ(Dialog.font().pixelSize(), 12) << "the dialog's own font";
    EXPECT_EQ(Dialog.OKBtn->font().pixelSize(), 12);

    // The box keeps its size whatever the text, and the text is centred in it.
    for (const char* Text : {"0切れでした！", "12345切れでした！"}) {
        SCOPED_TRACE(Text);
        Dialog.Label1->setText(QString::fromUtf8(Text));
        EXPECT_EQ(Label.geometry(), QRect(24, 16, 265, 24));
    }
}

// The result text's 24-pixel characters are in the label's font, and the line fits its box.
TEST_F(ResultDialog, ResultTextFitsTheLabel)
{
    const QFontMetrics Metrics(Dialog.Label1->font());
    for (const char* Text : {"0切れでした！", "99切れでした！"}) {
        SCOPED_TRACE(Text);
        const QString Line = QString::fromUtf8(Text);
        for (const char32_t Character : Line.toUcs4())
            EXPECT_TRUE(Metrics.inFontUcs4(Character)) << "no glyph for U+" << std::hex << unsigned(Character);
        EXPECT_LE(Metrics.horizontalAdvance(Line), Dialog.Label1->width());
    }
}

TEST_F(ResultDialog, OkIsTheDefaultButton)
{
    const QPushButton& Ok = *Dialog.OKBtn;
    EXPECT_EQ(Ok.text().toStdString(), "OK");
    EXPECT_TRUE(Ok.isDefault());
    EXPECT_TRUE(Ok.isEnabled());
}

// OK is the only control that takes the focus, and it has it from the moment the dialog opens.
TEST_F(ResultDialog, OnlyOkTakesTheFocus)
{
    for (QWidget* Child : Dialog.findChildren<QWidget*>()) {
        SCOPED_TRACE(Child->objectName().toStdString());
        if (Child == Dialog.OKBtn)
            EXPECT_NE(Child->focusPolicy() & Qt::TabFocus, 0);
        else
            EXPECT_EQ(Child->focusPolicy(), Qt::NoFocus);
    }
    Dialog.show();
    Dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    EXPECT_EQ(QApplication::focusWidget(), Dialog.OKBtn);
    QTest::keyClick(Dialog.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Dialog.OKBtn) << "Tab has nowhere else to go";
    Dialog.hide();
}

} // namespace
