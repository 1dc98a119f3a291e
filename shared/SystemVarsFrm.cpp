/*
 * A dialog that splits a variables document into two grid pages, system and project, and lets the
 * user add, delete, move and convert rows between them. LoadVariables must run before ResultText,
 * as both use m_doc: loading sorts each item onto a page with isProjectVariable, and ResultText
 * stamps each row's varType from the page it ends on, so converting a row only moves it between
 * the two lists. EditSystemVars runs the dialog modally on a text; EditVariablesFile wraps that
 * around a file, reloads the result and writes it with AtomicFile.
 */
#include "SystemVarsFrm.h"

#include "AtomicFile.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "VariableGrid.h"
#include "SystemErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Both pages get the same two messages, for an empty name and for a name already in use.
TVariableGrid *makePage(TLxGrid *grid, const QStringList &captions, const QList<int> &widths, QObject *owner)
{
    return new TVariableGrid(grid, captions, widths, false,
                             {QStringLiteral("项目名称不能为空值，请重新修改。"), QStringLiteral("项目名称已经存在，请重新修改。")},
                             owner);
}

} // namespace

TfrmSystemVars::TfrmSystemVars(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSystemVars"));
    setWindowTitle(QStringLiteral("系统变量表"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);

    const TVariableGrid::Commands commands = TVariableGrid::createCommands(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("变量信息:"), this));
    top->addStretch();
    top->addWidget(TVariableGrid::commandBar(this, commands));
    layout->addLayout(top);

    pgcVars = new QTabWidget(this);
    LxGridSystem = new TLxGrid(pgcVars);
    LxGridSystem->setObjectName(QStringLiteral("LxGridSystem"));
    LxGridProject = new TLxGrid(pgcVars);
    LxGridProject->setObjectName(QStringLiteral("LxGridProject"));
    pgcVars->addTab(LxGridSystem, QStringLiteral("系统变量"));
    pgcVars->addTab(LxGridProject, QStringLiteral("工程概况信息"));
    layout->addWidget(pgcVars, 1);
    systemPage = makePage(LxGridSystem, {QStringLiteral("名称"), QStringLiteral("内容"), QStringLiteral("单元类型"),
                                         QStringLiteral("选框内容")},
                          {163, 223, 65, 150}, this);
    projectPage = makePage(LxGridProject, {QStringLiteral("项目名称"), QStringLiteral("项目内容"), QStringLiteral("单元类型"),
                                           QStringLiteral("选框内容")},
                           {163, 223, 60, 150}, this);
    // Names must be unique across both pages, so each page checks the other's names through these
    // callbacks; they capture this and are set only once both pages exist.
    systemPage->otherNames = [this] { return projectPage->names(); };
    projectPage->otherNames = [this] { return systemPage->names(); };

    QMenu *menu = TVariableGrid::contextMenu(this, commands);
    TVariableGrid::attachContextMenu(menu, LxGridSystem);
    TVariableGrid::attachContextMenu(menu, LxGridProject);
    TVariableGrid::connectCommands(
        this, commands, [this](bool dropDown) { NewVariable(dropDown); }, [this] { DeleteVariables(); },
        [this] { ConvertVariables(); }, [this](int direction) { MoveVariable(direction); });
    layout->addLayout(TVariableGrid::noteAndButtons(
        this, QStringLiteral("注意：当下拉框类型时，选框内容才能编辑，双击单元类型，弹出选框内容。\n"
                             "Ctrl+鼠标左击：可以选择多个项目。")));
    resize(680, 480);
    // Fixing the size right after resize keeps the dialog at 680 by 480.
    setFixedSize(size());
}

bool TfrmSystemVars::LoadVariables(const QByteArray &xml, QString *error)
{
    if (!m_doc.load(xml, error))
        return false;
    QList<Variables::Row> system, project;
    for (int i = 0; i < m_doc.count(); ++i)
        (Variables::isProjectVariable(m_doc.item(i)) ? project : system).append(m_doc.row(i));
    systemPage->load(system);
    projectPage->load(project);
    pgcVars->setCurrentIndex(0);
    return true;
}

QByteArray TfrmSystemVars::ResultText() const
{
    QList<Variables::Row> rows;
    // The row is copied so varType can be overwritten without changing the page; system rows come
    // first, so the rebuilt order is all system rows, then all project rows.
    for (Variables::Row r : systemPage->rows()) {
        r.varType = QStringLiteral("SYSTEM");
        rows.append(r);
    }
    for (Variables::Row r : projectPage->rows()) {
        r.varType = QStringLiteral("PROJECT");
        rows.append(r);
    }
    return m_doc.rebuild(rows, false);
}

TVariableGrid *TfrmSystemVars::ActivePage() const
{
    // Any tab index other than 1 counts as the system page.
    return pgcVars->currentIndex() == 1 ? projectPage : systemPage;
}

void TfrmSystemVars::NewVariable(bool dropDown)
{
    // Names from both pages are passed so a new name is checked against all variables.
    ActivePage()->newVariable(dropDown, systemPage->names() + projectPage->names());
}

void TfrmSystemVars::DeleteVariables()
{
    ActivePage()->deleteRows(true);
}

void TfrmSystemVars::MoveVariable(int direction)
{
    ActivePage()->moveRow(direction, true);
}

void TfrmSystemVars::ConvertVariables()
{
    TVariableGrid *from = ActivePage();
    const bool toProject = from == systemPage;
    TVariableGrid *to = toProject ? projectPage : systemPage;
    TLxGrid *g = from->grid();
    const QList<int> selected = g->SelectedRows();
    // With no data rows or no selection nothing is asked and nothing changes.
    if (from->dataRows() == 0 || selected.isEmpty())
        return;
    const QString question = toProject ? QStringLiteral("确定要把系统变量转化为工程变量？")
                                       : QStringLiteral("确定要把工程变量转化为系统变量？");
    if (Messages::ask(this, question, QStringLiteral("确认"), Messages::Icon::Question, Messages::Yes | Messages::No,
                      Messages::No) != Messages::Yes)
        return;
    pgcVars->setCurrentIndex(toProject ? 1 : 0);
    // Rows are appended to the other page in the order SelectedRows returns them.
    for (int row : selected)
        to->append(from->rowAt(row));
    to->fitRows();
    to->selectAndFocus(to->grid()->RowCount() - 1);
    const int first = selected.first();
    // Removing from the back means each removal shifts only rows after it, so the indices still to
    // be removed, if ascending, stay valid.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        g->RemoveRows(*it, 1);
    // Selects the row now at the first removed position, clamped to the last row; for example
    // removing rows 3 and 4 from 5 rows leaves 3 rows and selects min(3, 2) = 2.
    if (from->dataRows() > 0)
        from->selectAndFocus(std::min(first, g->RowCount() - 1));
}

bool EditSystemVars(QByteArray &xml, QWidget *parent, QString *error)
{
    TfrmSystemVars dialog(parent);
    if (!dialog.LoadVariables(xml, error))
        return false;
    // Any result other than Accepted returns false and leaves xml as it was passed in.
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return false;
    xml = dialog.ResultText();
    return true;
}

VariablesFileEdit EditVariablesFile(const QString &path, QWidget *parent, QByteArray *xml, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return VariablesFileEdit::Failed;
    };
    // A path that is not a regular file, absent or a directory, gives Missing without a dialog and
    // without touching *error.
    if (!QFileInfo(path).isFile())
        return VariablesFileEdit::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取变量表文件“%1”：%2").arg(path, SystemErrors::of(file)));
    QByteArray text = file.readAll();
    file.close();
    QString why;
    // A failure with no reason means the user cancelled; a reason means the text could not be
    // loaded.
    if (!EditSystemVars(text, parent, &why))
        return why.isEmpty() ? VariablesFileEdit::Cancelled
                             : fail(QStringLiteral("变量表文件“%1”无法读取：%2").arg(path, why));
    // The file is replaced only by a text that reads back as a variables table.
    Variables::Document doc;
    if (!doc.load(text, &why))
        return fail(QStringLiteral("变量表文件“%1”无法读取：%2").arg(path, why));
    // What gets written is the reloaded document's text rather than the dialog's raw result, and
    // the same bytes go to *xml.
    text = doc.text();
    if (!AtomicFile::write(path, text, &why))
        return fail(QStringLiteral("变量表文件“%1”没有保存：%2").arg(path, why));
    if (xml)
        *xml = text;
    return VariablesFileEdit::Edited;
}
