// The designer on the demo library's forms, as a template author meets it: printing a form shaped
// with the designer, and pictures of the window, its toolbars and its context menus.
#include "CellDesigner.h"
#include "CellView.h"
#include "DemoForms.h"
#include "DocumentProbes.h"
#include "MessageService.h"
#include "TCell.h"
#include "support/DesignerHarness.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

class DesignerDemo : public DesignerTest
{
};

// The first demo form, filled with the sample project's values.
QByteArray demoForm(int index = 0)
{
    const QList<Demo::CategoryDef> catalogue = Demo::buildingCatalogue();
    QList<Demo::FormDef> forms;
    for (const Demo::CategoryDef &category : catalogue)
        forms += category.forms;
    return Demo::filledSheet(forms.at(index), Demo::sampleFill(QStringLiteral("2024-04-12")));
}

// The first text of each row of a sheet (empty where the row has none).
QStringList rowTexts(TCell *cell, int sheet)
{
    QStringList out;
    for (int row = 1; row < cell->GetRows(sheet); ++row) {
        QString text;
        for (int col = 1; col < cell->GetCols(sheet) && text.isEmpty(); ++col)
            text = cell->GetCellText(col, row, sheet).trimmed();
        out << text;
    }
    return out;
}

QString g_pdf;

int choosePdf(QWidget *w)
{
    static_cast<QFileDialog *>(w)->selectFile(g_pdf);
    return QDialog::Accepted;
}

TEST_F(DesignerDemo, AFormWithFrozenPanesAndFoldedRowsPrintsWhatItShows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Messages::setDialogHandler(QStringLiteral("SaveDialog_PDF"), choosePdf);
    const QString before = dir.filePath(QStringLiteral("原表.pdf")), after = dir.filePath(QStringLiteral("表.pdf"));
    QStringList texts;
    runDesigner(demoForm(), 0, [&](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        texts = rowTexts(cell, 0);
        g_pdf = before;
        chooseItem(frm, "PDFP1");
        // Freeze the title rows and the first column, hide two rows of the body and fold two
        // more away in a collapsed outline group.
        cell->MoveToCell(2, 4);
        chooseItem(frm, "miFreeze");
        ASSERT_TRUE(designerItem(frm, "miFreeze")->isChecked());
        cell->SelectRange(1, 5, 3, 6);
        chooseItem(frm, "mnuFormatRowHidden");
        cell->SelectRange(1, 7, 1, 8);
        chooseItem(frm, "A8");
        ASSERT_TRUE(cell->SetRowCompageCollapsed(7, 8, 1));
        g_pdf = after;
        chooseItem(frm, "PDFP1");
    });
    EXPECT_EQ(Messages::recordTexts(), QStringList(2, QStringLiteral("成功导出到pdf格式文件。")));
    // Frozen panes are a matter of the screen: the paper is cut into the same pages.
    EXPECT_EQ(probes::pdfPages(after), probes::pdfPages(before));
    const QString printed = probes::pdfText(after);
    int checked = 0;
    for (int row = 1; row <= texts.size(); ++row) {
        const QString &text = texts[row - 1];
        // Only short texts found once in the form say which row printed.
        if (text.isEmpty() || texts.count(text) > 1 || text.size() > 12)
            continue;
        SCOPED_TRACE(row);
        ++checked;
        EXPECT_EQ(printed.count(text), row >= 5 && row <= 8 ? 0 : 1) << qPrintable(text);
    }
    EXPECT_GE(checked, 5);
}

// For looking at the designer: QUARROW_SHOT_DIR=/some/dir runs it (under Xvfb for real fonts).
TEST_F(DesignerDemo, Screenshots)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    runDesigner(demoForm(), 1, [&](TCellDesignerFrm *frm) {
        frm->showNormal();
        frm->resize(1500, 950);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm));
        TCell *cell = frm->Cell1();
        cell->InsertSheet(cell->GetSheetCount(), 1);
        cell->SetCurSheet(0);
        // An outline group of rows, one collapsed of columns, and frozen title rows.
        cell->SelectRange(1, 5, 1, 8);
        chooseItem(frm, "A8");
        cell->SelectRange(7, 1, 8, 1);
        chooseItem(frm, "C6");
        cell->SetColCompageCollapsed(7, 8, 1);
        cell->MoveToCell(1, 4);
        chooseItem(frm, "miFreeze");
        cell->MoveToCell(2, 4);
        Q_EMIT cell->OnMouseLClick(2, 4);
        QTest::qWait(50);
        frm->grab().save(dir + QStringLiteral("/designer.png"));
        for (const char *bar : {"ToolBar1", "ToolBar2", "ToolBar3", "tlbVarCell"})
            frm->findChild<QToolBar *>(QLatin1String(bar))->grab().save(dir + u'/' + QLatin1String(bar) + ".png");

        // Each context menu, shown where a right click would open it.
        static QString shot;
        cell->view()->setMenuChooser([](QMenu &menu, QPoint pos) -> QAction * {
            menu.popup(pos);
            (void)QTest::qWaitForWindowExposed(&menu);
            menu.grab().save(shot);
            menu.hide();
            return nullptr;
        });
        for (const int section : {1, 2, 3, 5, 6}) {
            shot = dir + QStringLiteral("/menu%1.png").arg(section);
            cell->view()->runContextMenu(section, 2, 4, frm->mapToGlobal(QPoint(300, 300)));
        }
        // Each menu of the menu bar.
        for (QMenu *menu : frm->findChildren<QMenu *>()) {
            if (!menu->objectName().startsWith(QLatin1String("mnu")))
                continue;
            menu->popup(frm->mapToGlobal(QPoint(20, 20)));
            (void)QTest::qWaitForWindowExposed(menu);
            menu->grab().save(dir + u'/' + menu->objectName() + ".png");
            menu->hide();
        }
    });
}

} // namespace
