/*
 * Edits a project's own variables. The Base64 project info is decoded into a variables document,
 * and only the entries that are project variables are shown in a five-column grid. On OK the grid
 * rows are written back as PROJECT variables, and every other entry of the same document is kept.
 * EditProjectGeneral calls LoadProjectInfo, then runs the dialog, then calls ResultText, in that
 * order: ResultText rebuilds from the document that LoadProjectInfo kept, so loading must succeed
 * first. ShowProjectInformation ties this to the open editor's project and stores the result in
 * the project file.
 */
#include "ProjectGeneralFrm.h"

#include "EditorFrm.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "VariableGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TfrmProjectGeneral::TfrmProjectGeneral(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProjectGeneral"));
    setWindowTitle(QStringLiteral("工程概况设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    TVariableGrid::Commands commands = TVariableGrid::createCommands(this);
    // The convert command is deleted and cleared before the bar, the menu and the connections are
    // built from `commands`, so each of them gets a null convert entry.
    delete commands.convert;
    commands.convert = nullptr;
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("概况信息:"), this));
    top->addStretch();
    top->addWidget(TVariableGrid::commandBar(this, commands));
    layout->addLayout(top);

    LxGrid1 = new TLxGrid(this);
    LxGrid1->setObjectName(QStringLiteral("LxGrid1"));
    layout->addWidget(LxGrid1, 1);
    page = new TVariableGrid(LxGrid1,
                             {QStringLiteral("名称"), QStringLiteral("内容"), QStringLiteral("单元类型"),
                              QStringLiteral("选框内容"), QStringLiteral("填充")},
                             {163, 223, 65, 150, 35}, true,
                             {QStringLiteral("名称不能为空值，请重新修改。"), QStringLiteral("名称已经存在，请重新修改。")}, this);
    TVariableGrid::attachContextMenu(TVariableGrid::contextMenu(this, commands), LxGrid1);
    TVariableGrid::connectCommands(
        this, commands, [this](bool dropDown) { NewVariable(dropDown); }, [this] { DeleteVariable(); }, {},
        [this](int direction) { MoveVariable(direction); });
    layout->addLayout(TVariableGrid::noteAndButtons(
        this, QStringLiteral("注意：当下拉框类型时，选框内容才能编辑，双击单元类型，弹出选框内容。")));
    resize(720, 440);
    // The size is fixed at the 720×440 just set, so the dialog cannot be resized.
    setFixedSize(size());
}

bool TfrmProjectGeneral::LoadProjectInfo(const QString &projectInfo, QString *error)
{
    // The document stays in m_doc because ResultText rebuilds from it. A text that fails to decode
    // or parse returns false with the reason in `error`, and no rows are loaded.
    if (!m_doc.load(Variables::decodeProjectInfo(projectInfo), error))
        return false;
    QList<Variables::Row> rows;
    // Only project variables reach the grid, in document order. The one index i addresses both the
    // node that is tested and the row that is taken.
    for (int i = 0; i < m_doc.count(); ++i) {
        if (Variables::isProjectVariable(m_doc.item(i)))
            rows.append(m_doc.row(i));
    }
    page->load(rows);
    return true;
}

QString TfrmProjectGeneral::ResultText() const
{
    QList<Variables::Row> rows = page->rows();
    // Every edited row is stamped PROJECT, so it counts as a project variable again the next time
    // the text is loaded.
    for (Variables::Row &r : rows)
        r.varType = QStringLiteral("PROJECT");
    // Entries that are no project variables are not shown; they are kept as they were.
    const QByteArray xml = m_doc.rebuild(rows, true, [](const pugi::xml_node &n) { return !Variables::isProjectVariable(n); });
    return Variables::encodeProjectInfo(xml);
}

void TfrmProjectGeneral::NewVariable(bool dropDown)
{
    page->newVariable(dropDown, page->names());
}

void TfrmProjectGeneral::DeleteVariable()
{
    page->deleteRows(false);
}

void TfrmProjectGeneral::MoveVariable(int direction)
{
    // Up needs one selected row; down moves the current row whatever the selection.
    page->moveRow(direction, direction < 0);
}

bool EditProjectGeneral(QString &projectInfo, QWidget *parent, QString *error)
{
    TfrmProjectGeneral dialog(parent);
    // A text that does not load ends here with false and the error filled in, before the dialog is
    // shown.
    if (!dialog.LoadProjectInfo(projectInfo, error))
        return false;
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return false;
    // projectInfo is replaced only on OK. On Cancel the caller's text stays as it was.
    projectInfo = dialog.ResultText();
    return true;
}

void ShowProjectInformation(TfrmEditor *editor)
{
    // A null editor, model or project makes this command do nothing.
    EditorModel *model = editor ? editor->Model() : nullptr;
    TKyProject *project = model ? model->Project() : nullptr;
    if (!project)
        return;
    // What could not be stored is not asked for.
    if (const QString refusal = project->ChangeRefusal(); !refusal.isEmpty()) {
        Messages::warning(editor, refusal);
        return;
    }
    QString info = project->GetProjectInfo();
    QString error;
    if (!EditProjectGeneral(info, editor, &error)) {
        // An empty error means the dialog was cancelled, so only a load failure shows a warning.
        if (!error.isEmpty())
            Messages::warning(editor, QStringLiteral("工程信息无法读取：%1").arg(error));
        return;
    }
    // The new text is written to the file at the model's path. A failure shows the project's last
    // error, or a general message when that error is empty.
    if (!project->SetProjectInfo(model->ProjectPath(), info))
        Messages::warning(editor, project->LastError().isEmpty() ? QStringLiteral("工程文件保存失败。") : project->LastError());
}
