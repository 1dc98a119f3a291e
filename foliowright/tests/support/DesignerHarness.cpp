/*
 * Lets tests drive the designer without a modal loop. runDesigner registers runSteps as the
 * handler for the dialog named CellDesignerFrm, so when DesignFolio would run that window,
 * runSteps shows it, runs the test's steps, saves, clears the modified flag and closes it. The
 * steps reach runSteps through g_steps, which is set only for the length of one runDesigner call.
 */
#include "DesignerHarness.h"

#include "CellDesigner.h"
#include "MessageService.h"
#include "TCell.h"

#include <QAction>
#include <QToolButton>


namespace {

DesignerSteps g_steps;

int runSteps(QWidget *dialog)
{
    auto *frm = static_cast<TCellDesignerFrm *>(dialog);
    frm->show();
    if (g_steps)
        g_steps(frm);
    frm->FileSave();
    // The workbook is marked unmodified right after the save, before FileBack closes the window.
    frm->Cell1()->SetModified(0);
    frm->FileBack();
    return frm->result();
}

} // namespace

QByteArray runDesigner(const QByteArray &data, unsigned flags, const DesignerSteps &steps)
{
    Messages::setDialogHandler(QStringLiteral("CellDesignerFrm"), runSteps);
    g_steps = steps;
    QByteArray text = data;
    const bool saved = DesignFolio(nullptr, QStringLiteral("表"), text, 0, flags);
    // Cleared so that a later designer run without runDesigner does not replay these steps.
    g_steps = nullptr;
    return saved ? text : QByteArray();
}

QToolButton *designerButton(TCellDesignerFrm *frm, const char *name)
{
    auto *button = frm->findChild<QToolButton *>(QLatin1String(name));
    // A missing control records a test failure but still returns null, so the click helpers below
    // skip the action.
    EXPECT_NE(button, nullptr) << name;
    return button;
}

QAction *designerItem(TCellDesignerFrm *frm, const char *name)
{
    auto *item = frm->findChild<QAction *>(QLatin1String(name));
    EXPECT_NE(item, nullptr) << name;
    return item;
}

void clickButton(TCellDesignerFrm *frm, const char *name)
{
    if (QToolButton *button = designerButton(frm, name))
        button->click();
}

void chooseItem(TCellDesignerFrm *frm, const char *name)
{
    if (QAction *item = designerItem(frm, name))
        item->trigger();
}

void DesignerTest::SetUp()
{
    Messages::beginScript();
}

void DesignerTest::TearDown()
{
    Messages::endScript();
}
