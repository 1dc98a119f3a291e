// The designer's view and what ties the commands to the window: the switches of the 视图 menu
// and the zoom box per sheet, the page-break buttons, the comment of the current cell, the context
// menus section by section and where their items lead, and the calendar of date cells.
#include "CellDesigner.h"
#include "CellUtils.h"
#include "CellView.h"
#include "InsertTip.h"
#include "MessageService.h"
#include "SelectedCustomDateFrm.h"
#include "TCell.h"
#include "support/DesignerHarness.h"
#include "support/SheetFixtures.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QInputDialog>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Adds nothing to DesignerTest; it names the group of view tests.
class DesignerView : public DesignerTest
{
};

TEST_F(DesignerView, TheViewSwitchesActOnTheSheetShownAndFollowIt)
{
    // state reads a per-sheet switch through a member pointer taking the sheet index.
    struct Case { const char *item; int (TCell::*state)(int) const; };
    const Case cases[] = {
        {"miSheetLabel", &TCell::GetSheetLabelState},
        {"miRowLabel", &TCell::GetSideLabelState},
        {"miColLabel", &TCell::GetTopLabelState},
        {"miHScroll", &TCell::GetHScrollState},
        {"miVScroll", &TCell::GetVScrollState},
    };
    // Each switch gets its own designer run on a two-sheet book: it is turned off on sheet 0, must
    // stay on for sheet 1, and ends off so the saved book shows it was kept.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        const QByteArray back = runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            // Adds a second sheet, index 1, so that per-sheet behaviour can be seen.
            cell->InsertSheet(1, 1);
            cell->SetCurSheet(0);
            QAction *item = designerItem(frm, c.item);
            EXPECT_TRUE(item->isChecked());
            item->trigger();
            EXPECT_FALSE(item->isChecked());
            EXPECT_EQ((cell->*c.state)(0), 0);
            EXPECT_EQ((cell->*c.state)(1), 1);
            // The other sheet still shows its bar, and the mark says so.
            cell->SetCurSheet(1);
            EXPECT_TRUE(item->isChecked());
            cell->SetCurSheet(0);
            EXPECT_FALSE(item->isChecked());
            // On, then off again: three triggers from on leave sheet 0 with state 0, which the
            // saved book must keep.
            item->trigger();
            EXPECT_EQ((cell->*c.state)(0), 1);
            item->trigger();
        });
        TCell saved;
        ASSERT_TRUE(loadInto(saved, back));
        EXPECT_EQ((saved.*c.state)(0), 0) << "kept with the workbook";
    }
}

TEST_F(DesignerView, ZoomBoxScalesTheCurrentSheetDownToItsSmallestEntry)
{
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        cell->InsertSheet(1, 1);
        cell->SetCurSheet(0);
        auto *zoom = frm->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        ASSERT_NE(zoom, nullptr);
        // Sixteen entries, starting at 100%.
        EXPECT_EQ(zoom->count(), 16);
        EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
        // The entries run from 50% down to 1% and back up to 200%, each mapping to entry/100: 5%
        // gives 0.05, 200% gives 2.0.
        for (const QString &entry : {QStringLiteral("50%"), QStringLiteral("5%"), QStringLiteral("3%"),
                                     QStringLiteral("1%"), QStringLiteral("200%")}) {
            const int index = zoom->findText(entry);
            // setCurrentIndex alone does not emit activated, so the signal is emitted by hand as a
            // user's choice would.
            zoom->setCurrentIndex(index);
            Q_EMIT zoom->activated(index);
            EXPECT_DOUBLE_EQ(cell->GetScale(0), entry.chopped(1).toInt() / 100.0) << qPrintable(entry);
            EXPECT_EQ(zoom->currentText(), entry);
        }
        EXPECT_DOUBLE_EQ(cell->GetScale(1), 1.0) << "only the current sheet";
        // The box follows the current sheet: sheet 1 shows its untouched 100%, sheet 0 its last
        // 200%.
        cell->SetCurSheet(1);
        EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
        cell->SetCurSheet(0);
        EXPECT_EQ(zoom->currentText(), QStringLiteral("200%"));
    });
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

TEST_F(DesignerView, GridAndPageBreakButtonsSetWhatTheyShow)
{
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // C5 is current, so the page-break buttons set a column break at 3 and a row break at 5.
        cell->MoveToCell(3, 5);
        EXPECT_TRUE(designerButton(frm, "spdbtnGridBack")->isChecked());
        clickButton(frm, "spdbtnGridBack");
        EXPECT_EQ(cell->GetGridLineState(0), 0);
        clickButton(frm, "TB_VScrollPage");
        clickButton(frm, "TB_HScrollPage");
        EXPECT_EQ(cell->GetColPageBreak(3), 1);
        EXPECT_EQ(cell->GetRowPageBreak(5), 1);
        clickButton(frm, "TB_ViewPage");
        EXPECT_EQ(cell->GetPageBreakState(), 1);
        // Another cell has no breaks: the buttons come up when it is clicked.
        cell->MoveToCell(4, 6);
        Q_EMIT cell->OnMouseLClick(4, 6);
        EXPECT_FALSE(designerButton(frm, "TB_VScrollPage")->isChecked());
        EXPECT_FALSE(designerButton(frm, "TB_HScrollPage")->isChecked());
        EXPECT_TRUE(designerButton(frm, "TB_ViewPage")->isChecked());
        EXPECT_FALSE(designerButton(frm, "spdbtnGridBack")->isChecked());
    });
}

// The tip handler is a plain function, so its answer, whether to accept, and the text it found
// pass through these globals.
QString g_tipAnswer;
bool g_tipAccept = true;
QString g_tipShown;

// Records the text the dialog opened with; a rejected dialog is left untouched, an accepted one
// gets g_tipAnswer.
int answerTip(QWidget *w)
{
    auto *dialog = static_cast<TInsertTipFrm *>(w);
    g_tipShown = dialog->Memo1->toPlainText();
    if (!g_tipAccept)
        return QDialog::Rejected;
    dialog->Memo1->setPlainText(g_tipAnswer);
    return QDialog::Accepted;
}

TEST_F(DesignerView, TheCommentOfTheCurrentCellIsInsertedEditedAndRemoved)
{
    Messages::setDialogHandler(QStringLiteral("InsertTipFrm"), answerTip);
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        QAction *item = designerItem(frm, "mnuInsertTip");
        cell->MoveToCell(2, 3);
        // The click signal refreshes the item's caption: 插入 when the current cell has no comment,
        // 编辑 once it has one.
        Q_EMIT cell->OnMouseLClick(2, 3);
        EXPECT_EQ(item->text(), QStringLiteral("插入注释(&N)..."));

        g_tipAccept = true;
        g_tipAnswer = QStringLiteral("填写说明");
        item->trigger();
        EXPECT_EQ(g_tipShown, QString());
        EXPECT_EQ(cell->GetCellTip(2, 3, 0), QStringLiteral("填写说明"));
        EXPECT_EQ(item->text(), QStringLiteral("编辑注释(&N)..."));

        // Cancelled: nothing changes; the cell menu's 8000 runs the same command.
        g_tipAccept = false;
        Q_EMIT cell->OnMenuCommand(2, 3, 8000);
        EXPECT_EQ(g_tipShown, QStringLiteral("填写说明"));
        EXPECT_EQ(cell->GetCellTip(2, 3, 0), QStringLiteral("填写说明"));

        g_tipAccept = true;
        // Accepting an empty text removes the comment, and the caption returns to 插入.
        g_tipAnswer = QString();
        Q_EMIT cell->OnMenuCommand(2, 3, 8000);
        EXPECT_EQ(cell->GetCellTip(2, 3, 0), QString());
        EXPECT_EQ(item->text(), QStringLiteral("插入注释(&N)..."));
    });
}

// One expected context menu: the section passed to OnMenuStart, the item ids in order, those with
// an empty caption, and those with flags equal to 1.
struct PopupCase {
    int section;
    QList<int> ids;
    QList<int> separators;      // ids shown as separators
    QList<int> flagged;         // ids with flags 1
};

TEST_F(DesignerView, EachSectionOfTheSurfaceHasItsContextMenu)
{
    // Inclusive at both ends: range(1000, 1005) gives six ids.
    auto range = [](int first, int last) {
        QList<int> out;
        for (int id = first; id <= last; ++id)
            out << id;
        return out;
    };
    // The cell section has 1000 to 1005, then 8000, then 1006 to 1013, fifteen items in all.
    QList<int> cellIds = range(1000, 1005);
    cellIds << 8000 << range(1006, 1013);
    const PopupCase cases[] = {
        {1, cellIds, {1004, 1007, 1011}, {}},
        {2, range(1014, 1026), {1018, 1022}, {1018}},
        {3, range(1027, 1039), {1031, 1035}, {1031}},
        {4, {}, {}, {}},
        {5, range(1040, 1049), {1043, 1046}, {}},
    };
    runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        for (const PopupCase &c : cases) {
            SCOPED_TRACE(c.section);
            // Each section's menu is built for A1 and then read back with takePopupMenuItems.
            Q_EMIT cell->OnMenuStart(1, 1, c.section);
            QList<int> ids, separators, flagged;
            for (const TCell::PopupItem &item : cell->takePopupMenuItems()) {
                ids << item.id;
                if (item.caption.isEmpty())
                    separators << item.id;
                if (item.flags == 1)
                    flagged << item.id;
            }
            EXPECT_EQ(ids, c.ids);
            EXPECT_EQ(separators, c.separators);
            EXPECT_EQ(flagged, c.flagged);
        }
    });
}

// A context-menu command by section and id, with the check to run on the sheet afterwards.
struct CommandCase {
    int section, id;
    std::function<void(TCell *)> check;
};

TEST_F(DesignerView, ContextMenuItemsRunTheirCommands)
{
    // Answers the text prompt of the sheet-label command 1044 with 封面.
    Messages::setDialogHandler(QStringLiteral("InputQuery"), [](QWidget *w) {
        static_cast<QInputDialog *>(w)->setTextValue(QStringLiteral("封面"));
        return int(QDialog::Accepted);
    });
    const CommandCase cases[] = {
        {2, 1019, [](TCell *c) { EXPECT_EQ(c->GetCellText(1, 3, 0), QStringLiteral("甲")); }},   // 插入表行 at row 1..2
        {2, 1021, [](TCell *c) { EXPECT_EQ(c->GetRows(0), 33); }},                             // 追加表行
        {2, 1025, [](TCell *c) { EXPECT_TRUE(c->workbook()->sheet(0).hiddenRows.contains(1)); }},
        {3, 1032, [](TCell *c) { EXPECT_EQ(c->GetCellText(2, 1, 0), QStringLiteral("甲")); }},   // 插入表列
        {3, 1038, [](TCell *c) { EXPECT_TRUE(c->workbook()->sheet(0).hiddenCols.contains(1)); }},
        {5, 1044, [](TCell *c) { EXPECT_EQ(c->GetSheetLabel(0), QStringLiteral("封面")); }},
        {1, 1010, [](TCell *c) { EXPECT_EQ(c->GetCellText(1, 1, 0), QString()); }},            // 清除全部
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.id);
        // Each command runs in a fresh designer so none sees another's changes.
        runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            cell->MoveToCell(1, 1);
            // The row section selects A1:J2, two whole rows of ten columns; the column section
            // selects A1:A30; other sections select A1 only.
            cell->SelectRange(1, 1, c.section == 2 ? 10 : 1, c.section == 3 ? 30 : c.section == 2 ? 2 : 1);
            // The menu is built before the command is sent, as a real popup does; its items are
            // taken and dropped.
            Q_EMIT cell->OnMenuStart(1, 1, c.section);
            cell->takePopupMenuItems();
            Q_EMIT cell->OnMenuCommand(1, 1, c.id);
            c.check(cell);
        });
    }
    // None of the commands raises a message box.
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

// Answers the calendar with 5 March 2021 chosen as the picked date.
int pickMarch5(QWidget *w)
{
    auto *d = static_cast<TSelectedCustomDateFrm *>(w);
    d->calendar->setSelectedDate(QDate(2021, 3, 5));
    d->choose(TSelectedCustomDateFrm::Picked);
    return QDialog::Accepted;
}

TEST_F(DesignerView, DateCellsAreFilledByTheCalendarOrTypedAsDates)
{
    Messages::setDialogHandler(QStringLiteral("SelectedCustomDateFrm"), pickMarch5);
    const QByteArray back = runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // The [DATE][1] name makes B2 a date cell.
        cell->DefineName(QStringLiteral("[DATE][1]"), 2, 2, 0);
        // Typed keys go into the cell and are read as a date; a text that is no date is refused.
        cell->MoveToCell(2, 2);
        // x is no date: one message is recorded and B2 stays empty; Escape then leaves the edit.
        QTest::keyClicks(cell->view(), QStringLiteral("x"));
        QTest::keyClick(cell->view(), Qt::Key_Return);
        EXPECT_EQ(Messages::recordTexts().size(), 1);
        EXPECT_EQ(cell->GetCellText(2, 2, 0), QString());
        QTest::keyClick(cell->view(), Qt::Key_Escape);
        // A typed date is rewritten in the sheet's form with month and day padded: 2026/3/16
        // becomes 2026年03月16日.
        QTest::keyClicks(cell->view(), QStringLiteral("2026/3/16"));
        QTest::keyClick(cell->view(), Qt::Key_Return);
        EXPECT_EQ(cell->GetCellText(2, 2, 0), QStringLiteral("2026年03月16日"));
        // F2 opens the calendar.
        cell->MoveToCell(2, 2);
        // F2 opens the calendar, whose 2021-03-05 replaces the typed date.
        QTest::keyClick(cell->view(), Qt::Key_F2);
        EXPECT_EQ(cell->GetCellText(2, 2, 0), QStringLiteral("2021年03月05日"));
        // An ordinary cell is typed into as ever.
        cell->MoveToCell(3, 3);
        QTest::keyClicks(cell->view(), QStringLiteral("y"));
        QTest::keyClick(cell->view(), Qt::Key_Return);
        EXPECT_EQ(cell->GetCellText(3, 3, 0), QStringLiteral("y"));
    });
    TCell saved;
    ASSERT_TRUE(loadInto(saved, back));
    EXPECT_EQ(saved.GetCellText(2, 2, 0), QStringLiteral("2021年03月05日"));
    EXPECT_EQ(saved.GetCellNumType(2, 2, 0), 7);
}

TEST_F(DesignerView, ToolbarsAndAboutBoxOpenTheirDialogs)
{
    static QStringList opened;
    opened.clear();
    // Both dialogs get the same handler, which records the object name and rejects.
    for (const char *name : {"ViewToolbarFrm", "About2Frm"})
        Messages::setDialogHandler(QLatin1String(name), [](QWidget *w) {
            opened << w->objectName();
            return int(QDialog::Rejected);
        });
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        chooseItem(frm, "T6");
        chooseItem(frm, "N22");
        EXPECT_EQ(designerItem(frm, "N22")->text(), QStringLiteral("关于表单设计器(&A)..."));
    });
    EXPECT_EQ(opened, (QStringList{QStringLiteral("ViewToolbarFrm"), QStringLiteral("About2Frm")}));
}

} // namespace

namespace {

// The controls of a toolbar by hint, "|" for a separator.
QString barLayout(QToolBar *bar)
{
    QStringList out;
    for (QAction *a : bar->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("|");
            continue;
        }
        QWidget *w = bar->widgetForAction(a);
        out << (w ? w->toolTip() : a->toolTip());
    }
    return out.join(u' ');
}

TEST_F(DesignerView, ToolbarsAndMenusStandAsTheFormHasThem)
{
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        // Each toolbar is found by object name and compared hint by hint, separators included.
        auto layout = [frm](const char *name) { return barLayout(frm->findChild<QToolBar *>(QLatin1String(name))); };
        EXPECT_EQ(layout("ToolBar1"),
                  QStringLiteral("返回 | 保存 打印 打印预览 | 剪切 复制 粘贴 格式刷 | 撤消 重做 | 升序排序 降序排序 | "
                                 "横向求和 纵向求和 双向求和 | 输入公式 | 图表向导 | 查找 显示比例 背景网格线 垂直分页线 "
                                 "水平分页线 显示/隐藏分页符"));
        EXPECT_EQ(layout("ToolBar2"),
                  QStringLiteral("插入列 追加列 删除列 | 插入行 追加行 删除行 | 设置表格大小 | 组合单元格 取消组合单元 "
                                 "行组合 列组合 | 设置不滚动行列 | 等于上一页的本单元格 等于下一页的本单元格 | 加锁 解锁 | "
                                 "日期 时间 插入图片 超级链接 插入签章 | 重复填充 序列填充"));
        // The formatting bar's separators only group its controls.
        EXPECT_EQ(layout("ToolBar3").remove(QStringLiteral(" |")),
                  QStringLiteral("字体 字号 粗体 斜体 下划线 背景色 前景色 单元格背景色组成 拆行显示 居左 水平居中 居右 "
                                 "居上 垂直居中 居下  画线(默认是画网格线) 抹线(默认是抹网格线) 百分号 千分位 特殊字符"));
        // Menus by caption, "-" for a separator; hidden items (the variable-cell tools, 清除公式) left out.
        auto items = [frm](const char *name) {
            QStringList out;
            for (QAction *a : frm->findChild<QMenu *>(QLatin1String(name))->actions()) {
                if (a->isSeparator())
                    out << QStringLiteral("-");
                else if (a->isVisible())
                    out << a->text();
            }
            return out.join(u' ');
        };
        // Expected captions are written as UTF-16 literals and compared as std::string so a
        // mismatch prints readably.
        const struct { const char *menu; const char16_t *items; } menuCases[] = {
            {"mnuView", u"工具栏(&T) 表格背景图片(&B)... - 不滚动行列(&F) 页签(&S) 行标(&R) 列标(&C) 水平滚动条(&H) "
                        u"垂直滚动条(&V)"},
            {"mnuFormat", u"设置单元格格式(&C)... 表页尺寸(&S)... - 表行(&H) 表列(&L) - 插入注释(&N)... 画线/抹线(&D)... "
                          u"插入图片(&P)... 删除背景图片(&L)... - 设置组合(&M) 取消组合(&U) - 添加行分显示(&A) "
                          u"删除行分级显示(&B) 添加列分级显示(&C) 删除列分级显示(&D) 删除全部分级显示(&R)"},
            {"R4", u"插入表行(&I)... 删除表行(&D)... 追加表行(&A)... - 行高(&H)... 最适合行高(&H) - 隐藏(&N) 取消隐藏(&U)"},
            {"L3", u"插入表列(&I)... 删除表列(&D)... 追加表列(&A)... - 列宽(&W) 最合适列宽(&W) - 隐藏(&N) 取消隐藏(&U)"},
            {"mnuSheet", u"设置页签(&P)... 表页保护(&L)... - 插入表页(&I)... 删除表页(&D)... 删除当前表页(&C) "
                         u"追加表页(&A)... - 格式页排序(&S)... 数据页排序(&U)... 表页管理(&M)..."},
            {"mnuHelp", u"关于表单设计器(&A)..."},
            {"pmDrawGridLine", u"画网格线(&W) 画框线(&K) - 画单元格上线(&T) 画单元格下线(&B) 画单元格左线(&L) "
                               u"画单元格右线(&R) - 画正斜线(&X) 画反斜线(&F)"},
            {"pmClearGridLine", u"抹网格线(&W) 抹框线(&K) - 抹单元格上线(&T) 抹单元格下线(&B) 抹单元格左线(&L) "
                                u"抹单元格右线(&R) - 抹正斜线(&X) 抹反斜线(&F)"},
        };
        for (const auto &c : menuCases)
            EXPECT_EQ(items(c.menu).toStdString(), QString::fromUtf16(c.items).toStdString()) << c.menu;
        // The menu bar's top-level titles, in order.
        const auto menus = frm->findChild<QMenuBar *>(QStringLiteral("MainMenu1"))->actions();
        QStringList titles;
        for (QAction *menu : menus)
            titles << menu->text();
        EXPECT_EQ(titles.join(u' '), QStringLiteral("文件(&F) 编辑(&E) 视图(&V) 格式(&F) 公式(&M) 数据(&D) 表页(&S) 帮助(&H)"));
    });
}

} // namespace
