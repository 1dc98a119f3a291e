// The designer's sheet commands: renaming with its checks, deleting the current sheet (never the
// last one), and the protect item that always speaks of the sheet shown.
#include "CellDesigner.h"
#include "CellUtils.h"
#include "CellView.h"
#include "MessageService.h"
#include "ProtectSheet.h"
#include "SheetManageDialog.h"
#include "SortFormatSheetDialog.h"
#include "TCell.h"
#include "UnProtectSheet.h"
#include "support/DesignerHarness.h"
#include "support/SheetFixtures.h"

#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds nothing to DesignerTest; it only groups the sheet command tests.
class DesignerSheets : public DesignerTest
{
};

// Three sheets "甲", "乙", "丙"; the second is protected.
QByteArray threeSheets()
{
    // Built in a standalone TCell and serialized, so each test starts the designer from the same
    // bytes.
    TCell cell;
    cell.InsertSheet(1, 2);
    // The third label differs from "sheet丙" only in letter case, which the rename test relies on.
    // Each sheet's A1 holds its label, so a saved copy shows which sheets survived.
    const QStringList labels = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("Sheet丙")};
    for (int i = 0; i < 3; ++i) {
        cell.SetSheetLabel(i, labels[i]);
        cell.SetCellText(1, 1, i, labels[i]);
    }
    // "pw" is the password that confirmWith types to unlock sheet 1.
    cell.LockSheet(1, QStringLiteral("pw"));
    return GetSheetText(&cell, 0);
}

// The sheet order dialog moves the first sheet last; the sheet manager deletes the first sheet.
void scriptSheetDialogs()
{
    // The order dialog moves row 0 of its list to position 2 and accepts. The manager deletes row
    // 0 and accepts.
    Messages::setDialogHandler(QStringLiteral("SortFormatSheetDialog"), [](QWidget *w) {
        auto *d = static_cast<cellctrl::SortFormatSheetDialog *>(w);
        d->list->setCurrentRow(0);
        d->moveSelectedTo(2);
        return int(QDialog::Accepted);
    });
    Messages::setDialogHandler(QStringLiteral("SheetManageDialog"), [](QWidget *w) {
        auto *d = static_cast<cellctrl::SheetManageDialog *>(w);
        d->list->setCurrentRow(0);
        d->deleteSelected();
        return int(QDialog::Accepted);
    });
}

// g_answer and g_accept script answerQuery for each case. g_asked holds what the box showed.
QString g_answer;
bool g_accept = true;
QString g_asked;

int answerQuery(QWidget *w)
{
    auto *query = static_cast<QInputDialog *>(w);
    // Joins title, prompt and starting text with '|', so one comparison checks all three.
    g_asked = query->windowTitle() + u'|' + query->labelText() + u'|' + query->textValue();
    if (!g_accept)
        return QDialog::Rejected;
    query->setTextValue(g_answer);
    return QDialog::Accepted;
}

TEST_F(DesignerSheets, RenamingChecksTheLabelBeforeItIsSet)
{
    struct Case {
        const char *name;
        QString answer;
        bool accept;
        QString label;          // of the current sheet "甲" afterwards
        QString message;
    };
    // A single blank is kept as typed. Empty is refused. Another sheet's label is refused even
    // when it differs only in letter case. The sheet's own label is accepted. A label of 1025
    // characters is refused.
    const Case cases[] = {
        {"a new label", QStringLiteral("封面"), true, QStringLiteral("封面"), {}},
        {"a single blank is taken as typed", QStringLiteral(" "), true, QStringLiteral(" "), {}},
        {"empty", QString(), true, QStringLiteral("甲"), QStringLiteral("页签不可以为空，请输入。")},
        {"the label of another sheet", QStringLiteral("乙"), true, QStringLiteral("甲"),
         QStringLiteral("已有名为“乙”的表页，请输入其他页签。")},
        {"another sheet's label in other letter case", QStringLiteral("sheet丙"), true, QStringLiteral("甲"),
         QStringLiteral("已有名为“sheet丙”的表页，请输入其他页签。")},
        {"its own label again", QStringLiteral("甲"), true, QStringLiteral("甲"), {}},
        {"too long", QString(1025, QLatin1Char('x')), true, QStringLiteral("甲"),
         QStringLiteral("页签太长，最多1024个字符，请重新输入。")},
        {"cancelled", QStringLiteral("封面"), false, QStringLiteral("甲"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Messages::beginScript();
        Messages::setDialogHandler(QStringLiteral("InputQuery"), answerQuery);
        g_answer = c.answer;
        g_accept = c.accept;
        const QByteArray back = runDesigner(threeSheets(), 0, [](TCellDesignerFrm *frm) {
            chooseItem(frm, "mnuSheetRename");
        });
        // The box starts empty, not with the current label.
        EXPECT_EQ(g_asked, QStringLiteral("设置页签|设置当前页签：     |"));
        // A refused label gives exactly one message. A cancel and every accepted label give none.
        EXPECT_EQ(Messages::recordTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        TCell saved;
        ASSERT_TRUE(loadInto(saved, back));
        EXPECT_EQ(saved.GetSheetLabel(0), c.label);
        // Sheet 1 keeps its label in every case, so a rename only ever touches the current sheet.
        EXPECT_EQ(saved.GetSheetLabel(1), QStringLiteral("乙"));
    }
}

TEST_F(DesignerSheets, TheCurrentSheetIsDeletedAtOnceButNeverTheLast)
{
    // Three sheets. Deleting sheet 2 and then sheet 0 leaves only "乙". Both ways of deleting are
    // then refused on the last sheet.
    const QByteArray back = runDesigner(threeSheets(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        cell->SetCurSheet(2);
        // The deletion happens without any question.
        chooseItem(frm, "C1");                      // 删除当前表页, no question
        ASSERT_EQ(cell->GetSheetCount(), 2);
        cell->SetCurSheet(0);
        Q_EMIT cell->OnMenuStart(1, 1, 5);
        cell->takePopupMenuItems();
        Q_EMIT cell->OnMenuCommand(1, 1, 1041);     // the sheet tab's 删除表页
        ASSERT_EQ(cell->GetSheetCount(), 1);
        // Neither deletion so far has asked or reported anything.
        EXPECT_TRUE(Messages::records().isEmpty());
        chooseItem(frm, "C1");
        Q_EMIT cell->OnMenuCommand(1, 1, 1041);
        EXPECT_EQ(cell->GetSheetCount(), 1);
        // Each refused attempt gives the same message once: C1 first, then 1041.
        EXPECT_EQ(Messages::recordTexts(), QStringList(2, QStringLiteral("工作簿至少要有一个表页，不能删除最后一个表页。")));
    });
    TCell saved;
    ASSERT_TRUE(loadInto(saved, back));
    ASSERT_EQ(saved.GetSheetCount(), 1);
    // A1 of the one sheet left reads "乙", showing that sheet 1 is the one that survived.
    EXPECT_EQ(saved.GetCellText(1, 1, 0), QStringLiteral("乙"));
}

TEST_F(DesignerSheets, TheProtectItemSpeaksOfTheSheetShown)
{
    runDesigner(threeSheets(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Joins the menu item's text and SheetProtectTag. Both must change with the sheet shown.
        auto state = [frm] { return frm->mnuSheetProtect()->text() + u'|' + QString::number(frm->SheetProtectTag()); };
        EXPECT_EQ(state(), QStringLiteral("表页保护(&L)...|0"));
        cell->SetCurSheet(1);
        EXPECT_EQ(state(), QStringLiteral("表页解锁(&L)...|1"));
        // The sheet tab's menu names the same dialog for that sheet.
        Q_EMIT cell->OnMenuStart(1, 1, 5);
        const auto items = cell->takePopupMenuItems();
        ASSERT_FALSE(items.isEmpty());
        // The tab menu's last item is 1049, carrying the same caption as the menu item for the
        // locked sheet.
        EXPECT_EQ(items.last().id, 1049);
        EXPECT_EQ(items.last().caption, QStringLiteral("表页解锁(&L)..."));
        // Deleting the shown sheet shows another: the item follows it.
        chooseItem(frm, "C1");
        // Once the shown sheet is deleted, the item describes an unprotected sheet again, with tag
        // 0.
        EXPECT_EQ(state(), QStringLiteral("表页保护(&L)...|0"));
    });
}

QStringList g_opened;

// Fills the password field and confirms, recording which dialog opened. The protect dialog also
// has MaskEdit2, filled with the same text. `if constexpr` keeps that line out of the
// TUnProtectSheetFrm instantiation.
template <class Dialog> int confirmWith(QWidget *w, const char *password)
{
    auto *dialog = static_cast<Dialog *>(w);
    g_opened << dialog->objectName();
    dialog->MaskEdit1->setText(QString::fromUtf8(password));
    if constexpr (std::is_same_v<Dialog, TProtectSheetfrm>)
        dialog->MaskEdit2->setText(QString::fromUtf8(password));
    dialog->Confirm();
    return dialog->result();
}

TEST_F(DesignerSheets, TheProtectCommandOpensTheDialogOfTheSheetShown)
{
    g_opened.clear();
    // Sheets 0 and 2 are protected with an empty password. Sheet 1 is unlocked with "pw", the
    // password threeSheets gave it.
    Messages::setDialogHandler(QStringLiteral("ProtectSheetfrm"),
                               [](QWidget *w) { return confirmWith<TProtectSheetfrm>(w, ""); });
    Messages::setDialogHandler(QStringLiteral("UnProtectSheetFrm"),
                               [](QWidget *w) { return confirmWith<TUnProtectSheetFrm>(w, "pw"); });
    const QByteArray back = runDesigner(threeSheets(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Sheet 0 is protected here: the item now offers to unlock.
        chooseItem(frm, "mnuSheetProtect");
        EXPECT_EQ(cell->IsSheetLocked(0), 1);
        EXPECT_EQ(frm->SheetProtectTag(), 1);
        // Sheet 2 is not protected: the Tag left by sheet 0 must not open the unlock dialog.
        cell->SetCurSheet(2);
        chooseItem(frm, "mnuSheetProtect");
        EXPECT_EQ(cell->IsSheetLocked(2), 1);
        // Sheet 1 came protected with a password; the sheet tab's item reaches the same command.
        cell->SetCurSheet(1);
        // The command is sent without a preceding OnMenuStart and still reaches the unlock dialog.
        Q_EMIT cell->OnMenuCommand(1, 1, 1049);
        EXPECT_EQ(cell->IsSheetLocked(1), 0);
        EXPECT_EQ(frm->mnuSheetProtect()->text(), QStringLiteral("表页保护(&L)..."));
    });
    // Two protect dialogs, then one unlock dialog, in the order the sheets were visited.
    EXPECT_EQ(g_opened, (QStringList{QStringLiteral("ProtectSheetfrm"), QStringLiteral("ProtectSheetfrm"),
                                     QStringLiteral("UnProtectSheetFrm")}));
    TCell saved;
    ASSERT_TRUE(loadInto(saved, back));
    EXPECT_EQ(saved.IsSheetLocked(0), 1);
    EXPECT_EQ(saved.IsSheetLocked(1), 0);
    EXPECT_EQ(saved.IsSheetLocked(2), 1);
}

TEST_F(DesignerSheets, SortingAndManagingSheetsKeepTheProtectItemOnTheSheetShown)
{
    // The order dialog moves the shown sheet "甲" last; the manager deletes the shown sheet.
    scriptSheetDialogs();
    const QByteArray back = runDesigner(threeSheets(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // "甲" moves from position 0 to 2, and the current sheet moves with it, so the item still
        // speaks of an unprotected sheet.
        chooseItem(frm, "mnuSheetStyleSheetSort");
        EXPECT_EQ(cell->GetSheetLabel(2), QStringLiteral("甲"));
        EXPECT_EQ(cell->GetCurSheet(), 2);
        EXPECT_EQ(frm->mnuSheetProtect()->text(), QStringLiteral("表页保护(&L)..."));
        // Now "乙", protected, stands first: shown and deleted, the one after it shows.
        cell->SetCurSheet(0);
        EXPECT_EQ(frm->mnuSheetProtect()->text(), QStringLiteral("表页解锁(&L)..."));
        // Deletes list row 0, the protected "乙", leaving two sheets. The one shown afterwards is
        // unlocked, so both the text and the tag return to protect.
        chooseItem(frm, "M4");
        EXPECT_EQ(cell->GetSheetCount(), 2);
        EXPECT_EQ(cell->IsSheetLocked(cell->GetCurSheet()), 0);
        EXPECT_EQ(frm->mnuSheetProtect()->text(), QStringLiteral("表页保护(&L)..."));
        EXPECT_EQ(frm->SheetProtectTag(), 0);
    });
    TCell saved;
    ASSERT_TRUE(loadInto(saved, back));
    EXPECT_EQ(saved.GetSheetCount(), 2);
    // The remaining order is "Sheet丙", then "甲".
    EXPECT_EQ(saved.GetSheetLabel(0), QStringLiteral("Sheet丙"));
    EXPECT_EQ(saved.GetSheetLabel(1), QStringLiteral("甲"));
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

// The formatting bar shows the current cell after every undo and redo, whatever the step was
// and whether the menu or the keyboard in the sheet undid it.
TEST_F(DesignerSheets, UndoAndRedoReReadTheFormattingBar)
{
    scriptSheetDialogs();
    // A1 of "甲" is 16 points, of "乙" 12, of "丙" the default.
    TCell sheets;
    ASSERT_TRUE(loadInto(sheets, threeSheets()));
    sheets.SetCellFontSize(1, 1, 0, 16);
    sheets.SetCellFontSize(1, 1, 1, 12);
    // The bytes carry the font sizes, so every run starts from the same sizes.
    const QByteArray data = GetSheetText(&sheets, 0);

    const struct {
        const char *what;
        std::function<void(TCellDesignerFrm *)> change;
    } cases[] = {
        {"the manager deletes the sheet shown", [](TCellDesignerFrm *frm) { chooseItem(frm, "M4"); }},
        {"the sheet order moves the sheet shown last",
         [](TCellDesignerFrm *frm) { chooseItem(frm, "mnuSheetStyleSheetSort"); }},
        {"a plain size change",
         [](TCellDesignerFrm *frm) {
             frm->Cell1()->SetCellFontSize(1, 1, 0, 20);
             // The font size was set directly on the cell, so the bar is refreshed here for
             // `before` to show 20.
             frm->UpdateFormatState();
         }},
    };
    // Each change is undone and redone once through the menu and once through the keyboard, in a
    // fresh designer each time.
    for (const bool keyboard : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (keyboard ? " (keys)" : " (menu)"));
            runDesigner(data, 0, [&](TCellDesignerFrm *frm) {
                TCell *cell = frm->Cell1();
                auto *size = frm->findChild<QComboBox *>(QStringLiteral("Combo_Fontsize"));
                ASSERT_NE(size, nullptr);
                auto shows = [&] {
                    const int points = cell->GetCellFontSize(cell->GetCurCol(), cell->GetCurRow(), cell->GetCurSheet());
                    // The expected text maps a size of 0 to 10.
                    return QString::number(points ? points : 10);
                };
                c.change(frm);
                const QString before = size->currentText();
                EXPECT_EQ(before, shows());
                for (const bool redo : {false, true}) {
                    if (keyboard)
                        QTest::keyClick(cell->view(), Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
                    else
                        chooseItem(frm, redo ? "mnuEditRedo" : "mnuEditUndo");
                    EXPECT_EQ(size->currentText(), shows()) << (redo ? "redo" : "undo");
                }
                // After the undo and the redo, the bar shows again what it showed right after the
                // change.
                EXPECT_EQ(size->currentText(), before);
            });
        }
    }
}

} // namespace
