// The special-characters palette: its file model, the button layout, typing into the focused
// widget, and the one-palette lifetime.
#include "ConstChar.h"
#include "ConstCharEditFrm.h"
#include "ConstCharFrm.h"
#include "PendingFeatures.h"

#include "GbkText.h"
#include "MessageService.h"
#include "TCell.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ConstCharTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("QUARROW_HOME", m_home.path().toUtf8());
    }
    void TearDown() override
    {
        delete TConstCharFrm::instance();
        qunsetenv("QUARROW_HOME");
    }

    QString iniPath() const { return m_home.filePath(QStringLiteral("ConstChar.ini")); }
    // A sheet in the active window with the keyboard focus on its cell B2.
    static void showWithFocusAtB2(TCell &cell)
    {
        cell.resize(400, 300);
        cell.show();
        QApplication::setActiveWindow(&cell);
        cell.MoveToCell(2, 2);
        cell.setFocus();
        QApplication::processEvents();
    }
    void writeIni(const QString &text) { ASSERT_TRUE(Gbk::writeFile(iniPath(), text)); }

    QTemporaryDir m_home;
};

TEST_F(ConstCharTest, SectionsAreTabsAndCharIsSplitAtCommasOutsideQuotes)
{
    writeIni(QStringLiteral("[甲]\r\nChar=①,②,,③\r\n[ 乙 ]\r\nchar=x,\"a,b\",'c,d',  ,y\r\n[丙]\r\nOther=1\r\n"));
    TConstChar chars;
    EXPECT_EQ(chars.fileName(), iniPath());
    EXPECT_EQ(chars.Sections(), QStringList({"甲", "乙", "丙"}));
    EXPECT_EQ(chars.Chars(QStringLiteral("甲")), QStringList({"①", "②", "③"}));
    EXPECT_EQ(chars.Chars(QStringLiteral(" 乙 ")), QStringList({"x", "\"a,b\"", "'c,d'", "  ", "y"}));
    EXPECT_TRUE(chars.Chars(QStringLiteral("丙")).isEmpty());
}

TEST_F(ConstCharTest, AMissingFileIsCreatedEmptyAndAnOtherMissingNameFallsBackToIt)
{
    TConstChar chars(m_home.filePath(QStringLiteral("elsewhere/none.ini")));
    EXPECT_EQ(chars.fileName(), iniPath());
    EXPECT_TRUE(QFileInfo(iniPath()).isFile());
    EXPECT_EQ(QFileInfo(iniPath()).size(), 0);
    EXPECT_TRUE(chars.Sections().isEmpty());
}

TEST_F(ConstCharTest, TheReadLimitNeverSplitsACharacter)
{
    // 2047 bytes: a one-byte prefix leaves room for 1023 two-byte characters, a two-byte
    // prefix for only 1022 (the 1023rd would need byte 2048).
    const QString many(1500, QChar(0x4E2D));   // 中, two bytes in GBK
    struct Case { QString prefix; int expectedChinese; };
    for (const Case &c : {Case{QStringLiteral("a"), 1023}, Case{QStringLiteral("ab"), 1022}}) {
        writeIni(QStringLiteral("[s]\r\nChar=") + c.prefix + many + QStringLiteral("\r\n"));
        const QStringList items = TConstChar().Chars(QStringLiteral("s"));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0], c.prefix + QString(c.expectedChinese, QChar(0x4E2D)));
        EXPECT_FALSE(items[0].contains(QChar(0xFFFD)));
    }
    EXPECT_EQ(TConstChar::cutToBytes(QStringLiteral("a😀b"), 4), QStringLiteral("a"));   // 4-byte sequence kept whole
}

TEST_F(ConstCharTest, ButtonsFlowAcrossAndWrapTwentyPixelsLowerAtTwo)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics fm(font);
    const QString a = QStringLiteral("①"), wide = QStringLiteral("WWWWWWWW");
    const int wa = fm.horizontalAdvance(a) + 18, ww = fm.horizontalAdvance(wide) + 18;
    const int panel = 2 + wa + ww + 2 + 5;   // room for a and wide, not for a second a after them
    QStringList placed;
    const QList<QRect> rects = TConstCharFrm::layoutButtons({a, QStringLiteral(" "), wide, a, wide}, fm, panel, &placed);
    EXPECT_EQ(placed, QStringList({a, wide, a, wide}));
    ASSERT_EQ(rects.size(), 4);
    EXPECT_EQ(rects[0], QRect(2, 2, wa, 20));
    EXPECT_EQ(rects[1], QRect(2 + wa, 2, ww, 20));
    EXPECT_EQ(rects[2], QRect(2, 22, wa, 20));
    EXPECT_EQ(rects[3], QRect(2 + wa, 22, ww, 20));
}

TEST_F(ConstCharTest, TypedTextReachesTheFocusedWidgetAndTheSheet)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    TConstCharFrm::SendText(QStringLiteral("①"));
    TConstCharFrm::SendText(QStringLiteral("a"));
    EXPECT_EQ(edit->text(), QStringLiteral("①a"));

    // The sheet: typing starts the in-cell edit at the current cell, as a typed key does.
    TCell cell;
    showWithFocusAtB2(cell);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    TConstCharFrm::SendText(QStringLiteral("℃"));
    TConstCharFrm::SendText(QStringLiteral("²"));
    EXPECT_EQ(cell.IsCellEditing(2, 2), 1);
    cell.CommitCellEdit();
    EXPECT_EQ(cell.GetCellText(2, 2, cell.GetCurSheet()), QStringLiteral("℃²"));
}

TEST_F(ConstCharTest, OnePaletteThatReadsTheFileAfreshWhenReopened)
{
    writeIni(QStringLiteral("[甲]\r\nChar=①,②,,③\r\n[乙]\r\nChar=α\r\n"));

    ShowConstCharFrm();
    TConstCharFrm *palette = TConstCharFrm::instance();
    ASSERT_NE(palette, nullptr);
    ShowConstCharFrm();
    EXPECT_EQ(TConstCharFrm::instance(), palette);
    EXPECT_EQ(palette->windowTitle(), QStringLiteral("常用字符"));
    EXPECT_GE(palette->width(), 470);
    ASSERT_EQ(palette->tabs()->count(), 2);
    EXPECT_EQ(palette->tabs()->tabText(0), QStringLiteral("甲"));
    ASSERT_EQ(palette->charButtons().size(), 3);
    EXPECT_EQ(palette->preview()->text(), QStringLiteral("Virelle"));
    palette->tabs()->setCurrentIndex(1);
    ASSERT_EQ(palette->charButtons().size(), 1);
    EXPECT_EQ(palette->charButtons()[0]->text(), QStringLiteral("α"));

    // Escape closes and frees it; the next one reads the changed file.
    QTest::keyClick(palette, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TConstCharFrm::instance(), nullptr);
    writeIni(QStringLiteral("[丁]\r\nChar=∑,∏\r\n"));
    ShowConstCharFrm();
    ASSERT_NE(TConstCharFrm::instance(), nullptr);
    EXPECT_EQ(TConstCharFrm::instance()->tabs()->count(), 1);
    EXPECT_EQ(TConstCharFrm::instance()->charButtons().size(), 2);
}

// The sheet with an in-cell edit under way, as a clerk has it when reaching for the palette.
class PaletteOverSheetTest : public ConstCharTest
{
protected:
    void SetUp() override
    {
        ConstCharTest::SetUp();
        writeIni(QStringLiteral("[甲]\r\nChar=①,②\r\n"));
        showWithFocusAtB2(cell);
    }
    // Where the user's keys go: the palette never has the focus.
    static QWidget *keys() { return QApplication::focusWidget(); }
    TConstCharFrm *palette()
    {
        ShowConstCharFrm();
        return TConstCharFrm::instance();
    }
    QString text(int col, int row) { return cell.GetCellText(col, row, cell.GetCurSheet()); }

    TCell cell;
};

TEST_F(PaletteOverSheetTest, EscapeAfterTheClicksClosesThePaletteAndTheTypedCharactersStay)
{
    QTest::keyClicks(keys(), QStringLiteral("ab"));
    TConstCharFrm *p = palette();
    ASSERT_NE(p, nullptr);
    QTest::mouseClick(p->charButtons().at(0), Qt::LeftButton);
    ASSERT_NE(keys(), nullptr);
    EXPECT_EQ(keys()->window(), &cell);
    QTest::keyClick(keys(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TConstCharFrm::instance(), nullptr);
    ASSERT_EQ(cell.IsCellEditing(2, 2), 1);
    QTest::keyClick(keys(), Qt::Key_Return);
    EXPECT_EQ(text(2, 2), QStringLiteral("ab①"));
}

// Escape belongs to the palette for as long as it is open, however many keys were typed since
// the last click; once it is closed, Escape is the sheet's again.
TEST_F(PaletteOverSheetTest, WhileThePaletteIsOpenEscapeClosesItAndNeverCancelsTheEdit)
{
    TConstCharFrm *p = palette();
    ASSERT_NE(p, nullptr);
    QTest::mouseClick(p->charButtons().at(1), Qt::LeftButton);   // starts the edit with ②
    QTest::keyClicks(keys(), QStringLiteral("x"));
    QTest::keyClick(keys(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TConstCharFrm::instance(), nullptr);
    ASSERT_EQ(cell.IsCellEditing(2, 2), 1);
    QTest::keyClicks(keys(), QStringLiteral("y"));
    QTest::keyClick(keys(), Qt::Key_Return);
    EXPECT_EQ(text(2, 2), QStringLiteral("②xy"));

    // Opened while an edit is under way, without a click: the first Escape still closes it.
    cell.MoveToCell(2, 4);
    QTest::keyClicks(keys(), QStringLiteral("ab"));
    p = palette();
    ASSERT_NE(p, nullptr);
    QTest::keyClicks(keys(), QStringLiteral("c"));
    QTest::keyClick(keys(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TConstCharFrm::instance(), nullptr);
    ASSERT_EQ(cell.IsCellEditing(2, 4), 1);
    QTest::keyClick(keys(), Qt::Key_Escape);                       // the sheet's: the edit goes
    EXPECT_EQ(cell.IsCellEditing(2, 4), 0);
    EXPECT_EQ(text(2, 4), QString());
}

TEST_F(PaletteOverSheetTest, CancelClosesThePaletteAndTheEditStays)
{
    TConstCharFrm *p = palette();
    ASSERT_NE(p, nullptr);
    QTest::mouseClick(p->charButtons().at(1), Qt::LeftButton);
    auto *cancel = p->findChild<QPushButton *>(QStringLiteral("btnCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消(&C)"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TConstCharFrm::instance(), nullptr);
    ASSERT_EQ(cell.IsCellEditing(2, 2), 1);
    QTest::keyClick(keys(), Qt::Key_Return);
    EXPECT_EQ(text(2, 2), QStringLiteral("②"));
}

int g_editorAnswer = QDialog::Rejected;
QString g_editorShowed;

// The editor as a user has it: appends a group, then 保存 (or only looks, then 取消).
int editConstChar(QWidget *w)
{
    auto *d = static_cast<TConstCharEditFrm *>(w);
    d->show();
    g_editorShowed = d->memText->toPlainText();
    if (g_editorAnswer != QDialog::Accepted) {
        d->btnCancel->click();
        return d->result();
    }
    d->memText->moveCursor(QTextCursor::End);
    d->memText->insertPlainText(QStringLiteral("[乙]"));
    QTest::keyClick(d->memText, Qt::Key_Return);
    QTest::keyClicks(d->memText, QStringLiteral("Char="));
    d->memText->insertPlainText(QStringLiteral("α,β"));
    QTest::keyClick(d->memText, Qt::Key_Return);
    d->btnSave->click();
    return d->result();
}

TEST_F(ConstCharTest, EditKeepsTheFileGbkWithItsLineEndsAndThePaletteShowsWhatWasSaved)
{
    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("ConstCharEditFrm"), editConstChar);
    const struct {
        const char *what;
        QString before;
        QString after;
    } cases[] = {
        {"CR LF", QStringLiteral("[甲]\r\nChar=①,②\r\n"), QStringLiteral("[甲]\r\nChar=①,②\r\n[乙]\r\nChar=α,β\r\n")},
        {"LF", QStringLiteral("[甲]\nChar=①,②\n"), QStringLiteral("[甲]\nChar=①,②\n[乙]\nChar=α,β\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(c.before);
        ShowConstCharFrm();
        TConstCharFrm *p = TConstCharFrm::instance();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->tabs()->count(), 1);
        auto *edit = p->findChild<QLabel *>(QStringLiteral("lblEdit"));
        ASSERT_NE(edit, nullptr);

        // Looking only: 取消 leaves the file and the palette as they were.
        g_editorAnswer = QDialog::Rejected;
        Q_EMIT edit->linkActivated(QStringLiteral("edit"));
        EXPECT_EQ(g_editorShowed, QString(c.before).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_EQ(p->tabs()->count(), 1);

        g_editorAnswer = QDialog::Accepted;
        Q_EMIT edit->linkActivated(QStringLiteral("edit"));
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), Gbk::encode(c.after));   // GBK bytes, the file's own line ends
        ASSERT_EQ(p->tabs()->count(), 2);
        p->tabs()->setCurrentIndex(1);
        ASSERT_EQ(p->charButtons().size(), 2);
        EXPECT_EQ(p->charButtons().at(1)->text(), QStringLiteral("β"));
        delete p;
    }
    EXPECT_TRUE(Messages::records().isEmpty());
    Messages::endScript();
}

} // namespace
