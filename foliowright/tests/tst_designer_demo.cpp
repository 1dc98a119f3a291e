// The designer on the demo library's forms, as a template author meets it: printing a form shaped
// with the designer, and pictures of the window, its toolbars and its context menus.
#include "CellDesigner.h"
#include "CellView.h"
#include "DemoForms.h"
#include "MessageService.h"
#include "TCell.h"
#include "support/DesignerHarness.h"

#include <QDir>
#include <QMenu>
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
            QTest::qWaitForWindowExposed(&menu);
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
            QTest::qWaitForWindowExposed(menu);
            menu->grab().save(dir + u'/' + menu->objectName() + ".png");
            menu->hide();
        }
    });
}

} // namespace
