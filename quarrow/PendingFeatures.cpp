// Bodies of the features that their own units will provide. Until then each command tells the
// user plainly that it is not available yet.
#include "PendingFeatures.h"

#include "EditorBase.h"
#include "IniFile.h"
#include "MainStatusBar.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "TCell.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace {

void notAvailable(QWidget *parent, const QString &feature)
{
    Messages::ask(parent, QStringLiteral("%1功能暂不可用。").arg(feature), QStringLiteral("提示"),
                  Messages::Icon::Information, Messages::Ok);
}

// Shows which project is open; the table commands say that they are not available yet.
class TPlaceholderEditor : public TEditorBase
{
public:
    explicit TPlaceholderEditor(QWidget *owner) : TEditorBase(owner)
    {
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel(this);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
        layout->addWidget(m_label);
    }

    bool OpenProjectFile(const QString &path) override
    {
        SetProjectPath(path);
        return true;
    }
    QString ProjectPath() const override { return m_path; }
    void SetProjectPath(const QString &path) override
    {
        m_path = path;
        setWindowTitle(path);
        m_label->setText(QStringLiteral("工程：%1\n\n%2\n\n（工程编辑窗口暂不可用）")
                             .arg(QFileInfo(path).completeBaseName(), path));
    }
    void SetStatusBar(TMainStatusBar *statusBar) override { m_statusBar = statusBar; }
    int ViewMode() const override { return m_viewMode; }
    void SetViewMode(int mode) override { m_viewMode = mode; }
    void RefreshView() override {}
    bool IsTableSelected() const override { return false; }
    bool IsTableOrTemplateSelected() const override { return false; }
    bool CanSaveTable() const override { return false; }
    bool CloseQuery() override { return true; }

    void NewFile() override { notAvailable(this, QStringLiteral("新建表格")); }
    void QuickCopyTable() override { notAvailable(this, QStringLiteral("快新建")); }
    void EditTable() override { notAvailable(this, QStringLiteral("编辑文件")); }
    void SaveCurrentTable() override {}
    void RenameTable() override { notAvailable(this, QStringLiteral("重命名")); }
    void DeleteTable() override { notAvailable(this, QStringLiteral("删除表格")); }
    void LocateNode() override { notAvailable(this, QStringLiteral("查找文件")); }
    void PrintAllData() override { notAvailable(this, QStringLiteral("打印")); }
    void PrintUserData() override { notAvailable(this, QStringLiteral("打印")); }
    void PrintTemplates() override { notAvailable(this, QStringLiteral("打印模板文件")); }
    void PreviewAllData() override { notAvailable(this, QStringLiteral("打印预览")); }
    void PreviewUserData() override { notAvailable(this, QStringLiteral("打印预览")); }
    void ShowProjectInfo() override { notAvailable(this, QStringLiteral("工程信息")); }

private:
    QLabel *m_label = nullptr;
    QString m_path;
    int m_viewMode = TemplateView;
    TMainStatusBar *m_statusBar = nullptr;
};

} // namespace

TEditorBase *CreateEditorWindow(QWidget *owner)
{
    return new TPlaceholderEditor(owner);
}

bool NewProjectDialog(QString *path)
{
    if (path)
        path->clear();
    notAvailable(nullptr, QStringLiteral("新建工程"));
    return false;
}

bool RunProjectFileRecover(QWidget *owner, QString *, QString *, QString *)
{
    notAvailable(owner, QStringLiteral("导入备份"));
    return false;
}

bool IsFontRegistrationSkipped()
{
    return IniFile(ProgramPaths::programPath(QStringLiteral("系统设置.ini")))
        .readBool(QStringLiteral("字体注册"), QStringLiteral("打开软件不注册"), false);
}

bool TVlCustomFontManage::RegisterEudcFont()
{
    return false; // not installed yet: the splash reports "字体注册失败..."
}

TVlCustomFontManage *CustomFontManager()
{
    static TVlCustomFontManage manager;
    return &manager;
}

void CheckUpdateSilent()
{
}

void CheckUpdateInteractive()
{
    notAvailable(nullptr, QStringLiteral("在线升级"));
}

bool RunSystemVarsEditor(QWidget *owner, QByteArray *)
{
    notAvailable(owner, QStringLiteral("维护系统变量表"));
    return false;
}

void PickCellDate(TCell *cell, int col, int row)
{
    // Only date cells would open the calendar; every other edit goes on untouched.
    if (!cell || !cell->GetCellName(col, row, cell->GetCurSheet()).contains(QStringLiteral("[DATE]")))
        return;
    notAvailable(cell, QStringLiteral("选择日期"));
}

void ShowConstCharFrm()
{
    notAvailable(nullptr, QStringLiteral("专业字符"));
}

void InsertSealFromPicker(QWidget *owner, TCell *)
{
    notAvailable(owner, QStringLiteral("印章"));
}

void ExportTableToExcel(QWidget *owner, TCell *, const QString &)
{
    notAvailable(owner, QStringLiteral("导出到Excel"));
}
