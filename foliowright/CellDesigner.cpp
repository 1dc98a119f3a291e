#include "CellDesigner.h"
#include "AutoIdentUnit.h"
#include "CommandRefusal.h"

#include "CellTypes.h"
#include "CellUtils.h"
#include "MessageService.h"
#include "TCell.h"
#include "VarCells.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <exception>
#include <memory>

namespace {

TCellDesignerFrm *g_designer = nullptr;

} // namespace

TCellDesignerFrm *CellDesignerFrm()
{
    return g_designer;
}

TCellDesignerFrm::TCellDesignerFrm(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("CellDesignerFrm"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("无 - Cell设计器"));
    BuildUi();
    SetVarCellMode(false);      // the variable-cell tools are hidden until flag 1 asks for them

    // FormCreate: the whole work area of the screen, fixed seals off. The geometry given here
    // is that of the inside of the window; shown maximised, the frame that the window manager
    // adds fits into the work area too instead of pushing the status bar under a panel.
    QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    m_fixedSeal = false;
}

TCellDesignerFrm::~TCellDesignerFrm()
{
    if (g_designer == this)
        g_designer = nullptr;
}

void TCellDesignerFrm::SetTitle(const QString &title)
{
    m_title = title;
    setWindowTitle(title);
}

void TCellDesignerFrm::SetVarCellMode(bool on)
{
    m_varCellMode = on;
    static const char *const kItems[] = {
        "N34", "N35", "mniDataExistingVarHint", "mniSelectedRangeChangeToVarCell",
        "mniAutoChangeToVarCell", "mniCellSetVar", "mniVarCellColorScheme", "mniN26",
        "mniCancelAllVarCells"};
    for (const char *name : kItems)
        if (QAction *item = m_menuData->findChild<QAction *>(QLatin1String(name)))
            item->setVisible(on);
    m_tlbVarCell->setVisible(on);
    // A marked cell's button opens the variable picker.
    m_cell->SetMarkedCellButtons(on);
}

QByteArray TCellDesignerFrm::GetWorkbookText()
{
    return GetSheetText(m_cell, m_format);
}

bool TCellDesignerFrm::SetWorkbookText(const QByteArray &text, SheetLoadResult *result)
{
    return LoadSheetText(m_cell, text, m_format, result);
}

void TCellDesignerFrm::ShowVarCells()
{
    VarCells::ShowVarCells(m_cell);
}

void TCellDesignerFrm::ShowVarNames()
{
    VarCells::ShowVarNames(m_cell);
}

namespace {

// The two return conversions differ only in whether the note "变量格" stays.
void stripVarMarks(TCellDesignerFrm *frm, bool keepNote)
{
    TCell *cell = frm->Cell1();
    const int current = cell->GetCurSheet();
    VarCells::StripVarMarks(cell, keepNote);
    cell->CommitCellEdit();
    frm->SetSaved(true);
    cell->SetCurSheet(current);
    cell->SetModified(0);
}

} // namespace

void TCellDesignerFrm::RemoveVarCells()
{
    stripVarMarks(this, false);
}

void TCellDesignerFrm::HideVarCells()
{
    stripVarMarks(this, true);
}

int TCellDesignerFrm::SheetProtectTag() const
{
    return m_mnuSheetProtect->property("tag").toInt();
}

void TCellDesignerFrm::SetSheetProtectState(int tag, const QString &caption)
{
    m_mnuSheetProtect->setProperty("tag", tag);
    m_mnuSheetProtect->setText(caption);
}

void TCellDesignerFrm::UpdateProtectMenu()
{
    if (m_cell->IsSheetLocked(m_cell->GetCurSheet()) > 0)
        SetSheetProtectState(1, QStringLiteral("表页解锁(&L)..."));
    else
        SetSheetProtectState(0, QStringLiteral("表页保护(&L)..."));
}

void TCellDesignerFrm::FileSave()
{
    // The flag, once the workbook is known to convert: the sheet text itself is made after the
    // window has closed.
    m_cell->CommitCellEdit();
    m_saved = CanHandBack();
    if (!m_saved)
        Refuse();
}

bool TCellDesignerFrm::CanHandBack()
{
    // A workbook that cannot become sheet text would reach the caller as nothing: the author is
    // told now, while the window and its changes are still there.
    SheetSaveResult made = SheetSaveResult::NoCell;
    GetSheetText(m_cell, m_format, &made);
    if (made == SheetSaveResult::Saved || made == SheetSaveResult::OtherFormat)
        return true;
    Messages::warning(this, SheetNotSavedMessage(SheetSaveError(made)));
    return false;
}

void TCellDesignerFrm::FileBack()
{
    reject();
}

bool TCellDesignerFrm::FormCloseQuery()
{
    // A cell still being typed into counts as a change: closing must not drop it unasked.
    const bool editing = m_cell->IsCellEditing(m_cell->GetCurCol(), m_cell->GetCurRow()) == 1;
    if (m_cell->IsModified() != 1 && !editing)
        return true;
    const Messages::Button answer = Messages::ask(
        this, QStringLiteral("%1 文件已经改变。\n\n想保存文件吗？").arg(m_title),
        QStringLiteral("确认"), Messages::Icon::Question, Messages::Yes | Messages::No | Messages::Cancel,
        Messages::Yes);
    switch (answer) {
    case Messages::Yes:
        m_cell->CommitCellEdit();
        if (!CanHandBack())
            return false;
        m_saved = true;
        return true;
    case Messages::No:
        m_saved = false;        // an earlier 保存 is discarded too
        return true;
    default:
        return false;
    }
}

void TCellDesignerFrm::reject()
{
    // Every way of closing (返回, the close box, Alt+F4) comes here and asks first.
    if (FormCloseQuery())
        QDialog::reject();
}

void TCellDesignerFrm::keyPressEvent(QKeyEvent *event)
{
    // Esc cancels a cell edit in the control; it never closes the designer.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCellDesignerFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TCellDesignerFrm::FormShow()
{
    m_cell->CellOp161(1);
    UpdateUndoRedoState();
    UpdateFormatState();
    m_fontName->addItems(QFontDatabase::families());
}

void TCellDesignerFrm::UpdateUndoRedoState()
{
    const bool canUndo = m_cell->CanUndo() != 0;
    const bool canRedo = m_cell->CanRedo() != 0;
    command(QStringLiteral("EditUndo"))->setEnabled(canUndo);
    command(QStringLiteral("EditRedo"))->setEnabled(canRedo);
}

QAction *TCellDesignerFrm::command(const QString &name) const
{
    return m_actionList->findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

QString TCellDesignerFrm::StatusText() const
{
    return m_statusLabel->text();
}

void TCellDesignerFrm::RunDefaultItem(QMenu *menu)
{
    if (menu && menu->defaultAction()) {
        menu->defaultAction()->trigger();
        return;
    }
    Messages::error(this, QStringLiteral("Error!"));
    Refuse();
}

void TCellDesignerFrm::Refuse()
{
    m_refusal->refuse();
}

void TCellDesignerFrm::notAvailable(const QString &caption)
{
    QString feature = caption;
    feature.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    feature.remove(QLatin1Char('&'));
    feature.remove(QStringLiteral("..."));
    Messages::ask(this, QStringLiteral("%1功能暂不可用。").arg(feature.trimmed()),
                  QStringLiteral("提示"), Messages::Icon::Information, Messages::Ok);
    Refuse();
}

bool DesignFolio(QWidget *owner, const QString &title, QByteArray &data, int format, unsigned flags)
{
    // A designer needs the caller's widget application, and one window at a time.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || g_designer)
        return false;

    bool result = false;
    std::unique_ptr<TCellDesignerFrm> frm;
    try {
        frm = std::make_unique<TCellDesignerFrm>(owner);
        g_designer = frm.get();
        frm->SetSaved(false);
        frm->SetTitle(title);
        frm->SetFormatSelector(format);
        frm->SetVarCellMode(false);
        if (flags & TCellDesignerFrm::VarCellMode)
            frm->SetVarCellMode(true);
        else if (flags & TCellDesignerFrm::FixedSeals)
            frm->SetFixedSealOption(true);

        SheetLoadResult loaded = SheetLoadResult::NoCell;
        if (!frm->SetWorkbookText(data, &loaded) && loaded != SheetLoadResult::Empty) {
            // Opening a blank workbook in its place would let a save replace the table.
            Messages::warning(owner, QStringLiteral("“%1”的表格内容无法读取，不能在设计器中打开。")
                                         .arg(title));
        } else {
            if (frm->IsVarCellMode())
                frm->ShowVarCells();
            frm->UpdateProtectMenu();
            Messages::execDialog(frm.get());
            if (frm->IsSaved()) {
                if (flags & TCellDesignerFrm::RemoveVarMarks)
                    frm->RemoveVarCells();
                else if (flags & TCellDesignerFrm::HideVarMarks)
                    frm->HideVarCells();
                SheetSaveResult made = SheetSaveResult::NoCell;
                const QByteArray text = GetSheetText(frm->Cell1(), format, &made);
                if (!text.isEmpty()) {
                    data = text;
                    result = true;
                } else if (made != SheetSaveResult::OtherFormat) {
                    // Checked when it was saved; should it fail all the same, it is not silent.
                    Messages::warning(owner, SheetNotSavedMessage(SheetSaveError(made)));
                }
            }
        }
    } catch (const std::exception &) {
    } catch (...) {
    }
    g_designer = nullptr;
    frm.reset();
    // The identification list is read once per request, as a library loaded for one call reads it.
    ReleaseAutoIdentManager();
    return result;
}
