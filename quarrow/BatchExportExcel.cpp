/*
 * Exports the checked tables of a subtree to one xlsx workbook each. TBatchExcelFrm gathers the
 * checked entries from its tree copy, checks and creates the folder, plans the file names through
 * PlanBatchExcel and asks once before replacing files; only then does it keep the plan.
 * RunBatchExcel needs SetStartNode to succeed before the dialog runs. It then hands the kept plan
 * to ExportBatch, which loads each table into a hidden TCell, prepares its sheets, writes the
 * workbook and gathers the notes and errors shown afterwards.
 */
#include "BatchExportExcel.h"

#include "CellFileDialogs.h"
#include "CellUtils.h"
#include "DelphiText.h"
#include "EditorModel.h"
#include "EditorSupport.h"
#include "ExportExcel.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "MainStatusBar.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "TCell.h"
#include "XlsxExport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Example: folder F, k 3 and a name that fits give "F/3)name.xlsx"; when the result would fall
// outside F, the bare "F/3).xlsx" is used instead.
QString BatchExcelFile(const QString &folder, int k, const QString &name)
{
    // Cut to what the file system holds in one name; the number keeps it apart from the others.
    const QString file = QDir(folder).filePath(
        FileNames::fit(QStringLiteral("%1)").arg(k), SafeFileName(name), QStringLiteral(".xlsx")));
    // SafeFileName keeps the name to one level; checked all the same, since it decides where we write.
    return ProgramPaths::isInside(folder, file) ? file : QDir(folder).filePath(QStringLiteral("%1).xlsx").arg(k));
}

QList<TBatchExcelFile> PlanBatchExcel(const EditorModel &model, const QList<TBatchEntry> &entries, const QString &folder)
{
    QList<TBatchExcelFile> files;
    // k is the entry's place in the list, not in the result: with the second of three entries
    // empty, the files are "1)…" and "3)…".
    for (int i = 0; i < entries.size(); ++i) {
        // The text is fetched here only to leave out empty tables; ExportBatch fetches it again
        // when writing.
        const TBatchSheet sheet = BatchSheetOf(model, nkTable, entries[i]);
        if (!sheet.Text.isEmpty())
            files.append({entries[i], BatchExcelFile(folder, i + 1, sheet.Name)});
    }
    return files;
}

TBatchResult ExportBatch(TCell *cell, const EditorModel &model, const QList<TBatchExcelFile> &files,
                         TMainStatusBar *statusBar)
{
    TBatchResult result;
    // Without a cell nothing is written and the result stays empty, with Done at 0.
    if (!cell)
        return result;
    const int total = int(files.size());
    TBatchProgress progress(statusBar, QStringLiteral("正在导出"), total);
    for (int i = 0; i < total; ++i) {
        // The status bar shows how many files are done before each one starts; the progress object
        // restores the bar and the cursor when the function returns.
        progress.Step(i);
        // An empty text also makes this false, but only a text that fails to load lands in
        // Unreadable.
        if (!LoadBatchSheet(cell, BatchSheetOf(model, nkTable, files[i].Entry), result.Unreadable))
            continue;
        for (int s = 0; s < cell->GetSheetCount(); ++s) {
            cell->SetCurSheet(s);
            PrepareExportSheet(cell, s);
        }
        cellctrl::XlsxExportReport report;
        // A failed write stops the batch; files written earlier stay on disk and are counted in
        // Done.
        if (!cell->ExportExcelFile(files[i].File, &report)) {
            result.Error = QStringLiteral("“%1”：%2").arg(QDir::toNativeSeparators(files[i].File), report.error);
            break;
        }
        // Each note is prefixed with its file, e.g. "3)name.xlsx：" followed by the cell or name.
        const QString file = QFileInfo(files[i].File).fileName() + QStringLiteral("：");
        for (const QString &c : std::as_const(report.cutCells))
            result.CutCells << file + c;
        for (const QString &n : std::as_const(report.namesLeftOut))
            result.NamesLeftOut << file + n;
        ++result.Done;
    }
    progress.Step(total);
    return result;
}

bool BrowseForFolder(QWidget *owner, const QString &title, QString &path)
{
    QFileDialog dialog(owner, title);
    dialog.setObjectName(QStringLiteral("BrowseForFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // With an empty path the dialog opens at the folder remembered for "xlsx"; otherwise it opens
    // at `path` as given.
    if (!path.isEmpty())
        dialog.setDirectory(path);
    if (FileDialogs::exec(dialog, QStringLiteral("xlsx"),
                          path.isEmpty() ? FileDialogs::Start::Remembered : FileDialogs::Start::AsSet)
            != QDialog::Accepted
        || dialog.selectedFiles().isEmpty())
        return false;
    // `path` is changed only when a folder was chosen.
    path = dialog.selectedFiles().constFirst();
    return true;
}

// ---------------------------------------------------------------------------------------------

TBatchExcelFrm::TBatchExcelFrm(const EditorModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("BatchExcelFrm"));
    setWindowTitle(QStringLiteral("批量导出到Excel"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    lblDes = new QLabel(QStringLiteral("说明: 只能打印最终表格，样式不算。"), this);
    lblDes->setObjectName(QStringLiteral("lblDes"));
    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    auto *folderLabel = new QLabel(QStringLiteral("存放的路径："), this);
    edtFolder = new QLineEdit(QDir::toNativeSeparators(FileDialogs::startFolder(
                                  QStringLiteral("xlsx"), ProgramPaths::programPath(QStringLiteral("Excel")))),
                              this);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    folderLabel->setBuddy(edtFolder);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setFixedWidth(28);

    QGroupBox *treeGroup = MakeBatchTreeGroup(this, QStringLiteral("请选择要导出的节点"),
                                              QStringLiteral("导出的表格文件数量: 0个"), tvFiles, lblCountHint);

    pnlPicture = MakeBatchPicturePanel(this);
    // Page 0 stays current; this dialog never switches it.
    pnlPicture->setCurrentIndex(0);   // "ZMode"

    btnExport = new QPushButton(QStringLiteral("导出(&E)"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(edtFolder, 1);
    folderRow->addWidget(btnBrowse);
    auto *middle = new QHBoxLayout;
    middle->addWidget(treeGroup, 1);
    middle->addLayout(MakeBatchPictureColumn(this, QStringLiteral("导出文件样式"), pnlPicture));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblDes);
    layout->addWidget(bevel);
    layout->addLayout(folderRow);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    setFixedSize(411, 437);

    // collect also runs on the listChanged that SetTree emits, so the count is current as soon as
    // SetStartNode has copied the tree.
    connect(tvFiles, &TBatchCheckTree::listChanged, this, &TBatchExcelFrm::collect);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // The field is trimmed and turned to '/' separators before it becomes the start folder; a
        // chosen folder is shown with native separators again.
        QString path = QDir::fromNativeSeparators(Delphi::trim(edtFolder->text()));
        if (BrowseForFolder(this, QStringLiteral("选择搜索的目录"), path))
            edtFolder->setText(QDir::toNativeSeparators(path));
    });
    // The overridden accept can refuse and keep the dialog open.
    connect(btnExport, &QPushButton::clicked, this, &TBatchExcelFrm::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TBatchExcelFrm::SetStartNode(const QTreeWidgetItem *start, QString *error)
{
    return tvFiles->SetStartNode(start, nkTable, error);
}

void TBatchExcelFrm::collect()
{
    m_entries = tvFiles->Tree().Collect(nkTable);
    lblCountHint->setText(QStringLiteral("导出的表格文件数量: %1 个").arg(m_entries.size()));
}

void TBatchExcelFrm::accept()
{
    // Collected afresh so the emptiness check and the plan both use the checks as they are now.
    collect();
    if (m_entries.isEmpty()) {
        Messages::warning(this, QStringLiteral("请选择要导出的文件！"));
        return;
    }
    const QString folder = QDir::fromNativeSeparators(Delphi::trim(edtFolder->text()));
    // A relative path is refused, so files are never written relative to the working folder.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        Messages::warning(this, QStringLiteral("请选择存放的路径。"));
        return;
    }
    // mkpath also creates any missing parent folders.
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        Messages::warning(this, QStringLiteral("无法创建文件夹“%1”。").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    const QList<TBatchExcelFile> files = PlanBatchExcel(m_model, m_entries, folder);
    QStringList existing;
    // Only planned files are checked, so tables left out for an empty text never count toward the
    // question.
    for (const TBatchExcelFile &f : files) {
        if (QFile::exists(f.File))
            existing << QFileInfo(f.File).fileName();
    }
    // Any answer but Yes returns with the dialog still open and m_files unchanged.
    if (!existing.isEmpty()
        && Messages::ask(this,
                         QStringLiteral("文件夹中已有 %1 个同名文件，是否全部替换？\n%2")
                             .arg(existing.size())
                             .arg(NameListText(existing)),
                         QStringLiteral("提示"), Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No)
               != Messages::Yes)
        return;
    // m_files is set only here, so Files() stays empty unless the dialog was accepted.
    m_files = files;
    // The folder is remembered under "xlsx", the key that startFolder and BrowseForFolder use next
    // time.
    FileDialogs::remember(QStringLiteral("xlsx"), folder);
    QDialog::accept();
}

void RunBatchExcel(QWidget *owner, const QTreeWidgetItem *start, const EditorModel &model, TMainStatusBar *statusBar)
{
    TBatchExcelFrm dialog(model, owner);
    QString error;
    // A node of unknown kind in the subtree stops the run here, with the error text from
    // SetStartNode.
    if (!dialog.SetStartNode(start, &error)) {
        Messages::error(owner, error);
        return;
    }
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return;
    // A control for the run, never shown.
    TCell cell;
    // The cell exists only for this run and is destroyed when the function returns.
    const TBatchResult result = ExportBatch(&cell, model, dialog.Files(), statusBar);
    if (!result.Unreadable.isEmpty())
        Messages::warning(owner, QStringLiteral("以下表格的内容无法读取，没有导出：\n%1").arg(NameListText(result.Unreadable)));
    if (const QString notes = cellctrl::xlsxExportNotesText(result.CutCells, result.NamesLeftOut); !notes.isEmpty())
        Messages::warning(owner, notes);
    // A stopped batch is reported as a warning. Otherwise the status bar names the folder of the
    // first planned file, which holds all of them. Nothing is shown when no file was written.
    if (!result.Error.isEmpty())
        Messages::warning(owner, QStringLiteral("导出Excel文件失败，批量导出已停止：%1").arg(result.Error));
    else if (result.Done > 0)
        cellctrl::showDoneInStatusBar(statusBar, QStringLiteral("已导出 %1 个Excel文件到：%2")
                                                 .arg(result.Done)
                                                 .arg(QDir::toNativeSeparators(QFileInfo(dialog.Files().constFirst().File).absolutePath())));
}
