/*
 * Builds and runs the new-project dialog. The constructor lays out the folder row, the template
 * list, the selection panel, the name row and the buttons, and wires them together. LoadLibraries
 * fills the list from a library scan and keeps m_libraries in list-row order, so a row index picks
 * a library. selectionChanged keeps the panel text and the OK button in step with the selection.
 * btnOKClick checks the name, refuses a project that is already open, asks before overwriting and
 * writes the new file into m_folder; NewProjectDialog loads the libraries first and hands back
 * ResultPath.
 */
#include "NewProjectFrm.h"

#include "AppManage.h"
#include "AtomicFile.h"
#include "DelphiText.h"
#include "EditorSupport.h"
#include "FileDialogs.h"
#include "KyProjectUnit.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "ProjectVariables.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

bool IsValidProjectFileName(const QString &name)
{
    // The general file-name rule comes first; control characters and the byte length are checked
    // on top of it.
    if (!IsValidFileName(name))
        return false;
    for (const QChar c : name) {
        // Code points below 0x20 are the C0 control characters; one anywhere in the name rejects
        // it.
        if (c.unicode() < 0x20)
            return false;
    }
    // The limit counts encoded bytes of the full file name, extension included, so multi-byte
    // characters weigh more: with 3-byte characters, 83 of them plus the 5 bytes of ".vdpk" make
    // 254 and pass, while 84 make 257 and fail.
    return QFile::encodeName(name + QStringLiteral(".vdpk")).size() <= 255;
}

QByteArray NewProjectFileBytes(const QString &libraryPath, const QString &variablesFile)
{
    Variables::Document variables;
    if (!variables.loadFile(variablesFile))
        variables.load({}); // a variables file that cannot be read gives the project no variables
    // Only the project-level variables go into the new file; the rest of the document is dropped
    // before its text is encoded.
    variables.keepProjectVariablesOnly();
    return TKyProject::NewProjectFileBytes(libraryPath, Variables::encodeProjectInfo(variables.text()));
}

TNewProjectFrm::TNewProjectFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewProjectFrm"));
    setWindowTitle(QStringLiteral("新建项目"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);

    auto *where = new QHBoxLayout;
    where->addWidget(new QLabel(QStringLiteral("保存位置:"), this));
    lblFolder = new QLabel(this);
    lblFolder->setWordWrap(true);
    where->addWidget(lblFolder, 1);
    btnSelectFolder = new QPushButton(QStringLiteral("选择(&P)..."), this);
    // No button here is default or auto-default, so Enter in the name field is left to the
    // returnPressed connection below and its enabled check.
    btnSelectFolder->setAutoDefault(false);
    where->addWidget(btnSelectFolder);
    layout->addLayout(where);

    auto *listHead = new QHBoxLayout;
    auto *lblTemplates = new QLabel(QStringLiteral("模板(&T):"), this);
    listHead->addWidget(lblTemplates);
    listHead->addStretch();
    auto *btnList = new QPushButton(QStringLiteral("列表"), this);
    auto *btnIcons = new QPushButton(QStringLiteral("图标"), this);
    // Both view buttons are flat, non-default toggles that call setIconView, as the context menu's
    // two actions do.
    for (QPushButton *b : {btnList, btnIcons}) {
        b->setAutoDefault(false);
        b->setFlat(true);
        listHead->addWidget(b);
    }
    layout->addLayout(listHead);
    lvTemplates = new QListWidget(this);
    lvTemplates->setObjectName(QStringLiteral("lvTemplates"));
    lvTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTemplates->setContextMenuPolicy(Qt::CustomContextMenu);
    // The buddy lets the &T mnemonic move focus to the template list.
    lblTemplates->setBuddy(lvTemplates);
    layout->addWidget(lvTemplates, 1);
    pnlSelected = new QLabel(this);
    pnlSelected->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(pnlSelected);

    auto *nameRow = new QHBoxLayout;
    auto *lblName = new QLabel(QStringLiteral("名称(&M):"), this);
    edtName = new QLineEdit(QStringLiteral("新建工程"), this);
    edtName->setObjectName(QStringLiteral("edtName"));
    lblName->setBuddy(edtName);
    nameRow->addWidget(lblName);
    nameRow->addWidget(edtName, 1);
    nameRow->addWidget(new QLabel(QStringLiteral("(请重命名)"), this));
    layout->addLayout(nameRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    auto *btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnSelectFolder, &QPushButton::clicked, this, &TNewProjectFrm::chooseFolder);
    connect(btnList, &QPushButton::clicked, this, [this] { setIconView(false); });
    connect(btnIcons, &QPushButton::clicked, this, [this] { setIconView(true); });
    // One menu, owned by the dialog, is reused for every right-click; the lambda maps the viewport
    // position to screen coordinates for popup.
    auto *menu = new QMenu(this);
    QMenu *view = menu->addMenu(QStringLiteral("查看(&V)"));
    view->addAction(QStringLiteral("列表(&L)"), this, [this] { setIconView(false); });
    view->addAction(QStringLiteral("图标(&T)"), this, [this] { setIconView(true); });
    connect(lvTemplates, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &pos) { menu->popup(lvTemplates->viewport()->mapToGlobal(pos)); });
    connect(lvTemplates, &QListWidget::itemSelectionChanged, this, &TNewProjectFrm::selectionChanged);
    connect(btnOK, &QPushButton::clicked, this, &TNewProjectFrm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the name acts as OK only while OK is enabled.
    connect(edtName, &QLineEdit::returnPressed, this, [this] {
        if (btnOK->isEnabled())
            btnOKClick();
    });

    // The dialog starts at the program's projects folder until the user picks another.
    SetFolder(ProgramPaths::programPath(QStringLiteral("工程文件")));
    // Run once by hand so that, with the list still empty before LoadLibraries, the panel shows
    // the prompt and OK starts disabled.
    selectionChanged();
    resize(460, 420);
    setFixedSize(size());
}

void TNewProjectFrm::SetFolder(const QString &folder)
{
    m_folder = folder;
    // m_folder keeps the path as given and btnOKClick builds the file path from it; only the label
    // uses native separators.
    lblFolder->setText(QDir::toNativeSeparators(folder));
}

bool TNewProjectFrm::LoadLibraries(QString *error)
{
    TLibraryScan scan;
    // On a failed scan the reason goes to `error` and the list and m_libraries stay as they were.
    if (!ScanLibraryFiles(scan, error))
        return false;
    // m_libraries stays in the same order as the list rows; selectionChanged and btnOKClick index
    // it by row.
    m_libraries = scan.offered();
    lvTemplates->clear();
    for (const TExtendInfo &info : m_libraries)
        lvTemplates->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon), info.Name));
    // The first template is preselected whenever there is one, which enables OK.
    if (lvTemplates->count() > 0)
        lvTemplates->setCurrentRow(0);
    setIconView(false);
    // Called here as well because an empty list emits no selection signal, so the prompt and the
    // disabled OK would not otherwise be set.
    selectionChanged();
    return true;
}

void TNewProjectFrm::setIconView(bool icons)
{
    lvTemplates->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    lvTemplates->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
}

void TNewProjectFrm::selectionChanged()
{
    const int row = lvTemplates->currentRow();
    // A current row is not enough, since the current item can be unselected, for example after
    // Ctrl-click; the selection must also be non-empty.
    const bool selected = row >= 0 && !lvTemplates->selectedItems().isEmpty();
    pnlSelected->setText(selected ? QStringLiteral(" 当前模板: ") + m_libraries.value(row).Name
                                  : QStringLiteral(" 请选择您需要的模板"));
    btnOK->setEnabled(selected);
}

void TNewProjectFrm::chooseFolder()
{
    QFileDialog dialog(this, QStringLiteral("选择保存位置"), m_folder);
    dialog.setObjectName(QStringLiteral("dlgSelectFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The picker starts at the folder the dialog shows.
    if (FileDialogs::exec(dialog, QStringLiteral("vdpk"), FileDialogs::Start::AsSet) != QDialog::Accepted)
        return;
    // value(0) gives an empty string when nothing is selected, and the folder then stays
    // unchanged.
    const QString folder = dialog.selectedFiles().value(0);
    if (!folder.isEmpty())
        SetFolder(folder);
}

void TNewProjectFrm::btnOKClick()
{
    const int row = lvTemplates->currentRow();
    // Guards against a row with no matching library entry.
    if (row < 0 || row >= m_libraries.size())
        return;
    const QString name = edtName->text();
    // A name made only of spaces counts as empty and gets its own message before the file-name
    // rules run.
    if (Delphi::trim(name).isEmpty()) {
        Messages::information(this, QStringLiteral("名称无效，请输入正确的名称。"));
        edtName->setFocus();
        return;
    }
    if (!IsValidProjectFileName(name)) {
        Messages::information(this, QStringLiteral("工程文件名不合法，请重新输入。"));
        edtName->setFocus();
        return;
    }
    // e.g. folder "D:/P" and name "Bridge" give "D:/P/Bridge.vdpk".
    const QString path = QDir(m_folder).filePath(name + QStringLiteral(".vdpk"));
    // An editor would go on showing (and writing) the project this file replaces.
    if (GetAppManage()->IsProjectOpen(path)) {
        TAppManage::ReportProjectOpen(this, path);
        edtName->setFocus();
        return;
    }
    // The question defaults to No; any answer but Yes returns to the name field and leaves the
    // existing file untouched.
    if (QFileInfo::exists(path)
        && Messages::ask(this, QStringLiteral("文件名“%1”已经存在，是否要覆盖？").arg(QDir::toNativeSeparators(path)),
                         QStringLiteral("确认"), Messages::Icon::Question, Messages::Yes | Messages::No,
                         Messages::No) != Messages::Yes) {
        edtName->setFocus();
        return;
    }
    // The file's content comes from the selected row's library path and the program's system
    // variables file.
    const QByteArray bytes = NewProjectFileBytes(
        m_libraries[row].Path, ProgramPaths::programPath(QStringLiteral("系统数据\\工程信息.xml")));
    QString error;
    // The write is not tried when the folder cannot be created; an empty error then means mkpath
    // failed, and the folder message is shown instead.
    if (!QDir().mkpath(m_folder) || !AtomicFile::write(path, bytes, &error)) {
        Messages::error(this, error.isEmpty() ? QStringLiteral("无法创建文件夹“%1”。").arg(m_folder) : error);
        return;
    }
    // m_path is set only after a successful write, so ResultPath stays empty on any other way out.
    m_path = path;
    accept();
}

bool NewProjectDialog(QString *path, QWidget *parent)
{
    // The path is cleared first, so every false return leaves it empty.
    if (path)
        path->clear();
    TNewProjectFrm dialog(parent);
    QString error;
    // A scan failure is reported against the parent, and the dialog is never shown.
    if (!dialog.LoadLibraries(&error)) {
        Messages::error(parent, error);
        return false;
    }
    // An accepted dialog with no written path is treated the same as a cancel.
    if (Messages::execDialog(&dialog) != QDialog::Accepted || dialog.ResultPath().isEmpty())
        return false;
    if (path)
        *path = dialog.ResultPath();
    return true;
}
