/*
 * Lists, prunes and restores project backups, and runs the dialog that picks one. Backup names
 * start with the project GUID and carry the project name between a ';' and the last ')';
 * BackupGroupKey, ProjectNameOfBackup and GuidOfBackup read them back. LoadBackupList sorts the
 * backups newest first and prunes each GUID-and-name group. The form shows the survivors, filtered
 * by name, and Restore checks that the chosen backup reads and resolves its target before
 * returning source and target through RunProjectFileRecover. RestoreBackup performs the copy,
 * first keeping any replaced file as a fresh backup.
 */
#include "ProjectFileRecover.h"

#include "AtomicFile.h"
#include "BackupNameDelegate.h"
#include "DelphiText.h"
#include "KyProjectUnit.h"
#include "MessageService.h"
#include "NewProjectFrm.h"
#include "ProgramPaths.h"
#include "ProjectFileBuilder.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kGuidLength = 38;

} // namespace

QString BackupGroupKey(const QString &fileName)
{
    // The whole GUID, with the project name: a copied project keeps its GUID, and one project's
    // pruning must never take another's backups.
    const QString guid = fileName.left(kGuidLength);
    // Names that do not start with a GUID all get the empty key and so share one group when
    // pruning.
    if (!Delphi::isGuidText(guid))
        return {};
    return guid + QLatin1Char(';') + ProjectNameOfBackup(QFileInfo(fileName).completeBaseName());
}

QString ProjectNameOfBackup(const QString &name)
{
    // e.g. "G(x;Demo)": '(' at 1, ';' at 3, last ')' at 8, giving mid(4, 4) = "Demo"; the last ')'
    // is used, so "G(x;A(1))" gives "A(1)".
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open < 0)
        return {};
    const qsizetype semicolon = name.indexOf(QLatin1Char(';'), open + 1);
    const qsizetype close = name.lastIndexOf(QLatin1Char(')'));
    // No ';' after the '(' or no ')' after the ';' yields an empty name, which Restore refuses.
    if (semicolon < 0 || close < semicolon)
        return {};
    return name.mid(semicolon + 1, close - semicolon - 1);
}

QList<TFileInfo> ListBackups(const QString &folder, const QString &extension)
{
    QList<TFileInfo> list;
    // Hidden and system files are listed too; only the extension pattern selects backups.
    const QFileInfoList files = QDir(folder).entryInfoList(QStringList{QLatin1Char('*') + extension},
                                                          QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        TFileInfo info;
        info.FileName = file.fileName();
        // Name is the file name with the extension's length cut off the end.
        info.Name = info.FileName.left(info.FileName.size() - extension.size());
        info.LastWrite = file.lastModified();
        // Where the file system reports no birth time, the last write time is used.
        info.Created = file.birthTime().isValid() ? file.birthTime() : info.LastWrite;
        // Copies on this platform keep the time of the last write, not the creation time.
        info.Date = info.LastWrite;
        info.SizeKB = double(file.size()) / 1024.0;
        info.Path = file.absoluteFilePath();
        list.append(info);
    }
    // Newest first by Date; equal dates fall back to ascending file name, so the order, and with
    // it the pruning, is deterministic.
    std::stable_sort(list.begin(), list.end(), [](const TFileInfo &a, const TFileInfo &b) {
        return a.Date != b.Date ? a.Date > b.Date : a.FileName < b.FileName;
    });
    return list;
}

void PruneBackups(QList<TFileInfo> &list, int keep)
{
    QHash<QString, int> counts;
    for (TFileInfo &info : list)
        info.Rank = ++counts[BackupGroupKey(info.FileName)];
    // Walking backwards keeps removeAt from shifting entries that are still to be visited.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list[i].Rank > keep) {
            QFile::remove(list[i].Path);
            list.removeAt(i);
        }
    }
}

QList<TFileInfo> LoadBackupList(const QString &folder, const QString &extension)
{
    QList<TFileInfo> list = ListBackups(folder, extension);
    PruneBackups(list);
    return list;
}

bool BackupMatches(const TFileInfo &info, const QString &filter)
{
    // A case-sensitive substring match on the name without extension; an empty filter matches
    // every entry.
    return filter.isEmpty() || info.Name.contains(filter);
}

QString GuidOfBackup(const QString &fileName)
{
    const QString guid = fileName.left(kGuidLength);
    return Delphi::isGuidText(guid) ? guid : QString();
}

// Order of preference: a catalogue file with this project name whose GUID matches, then one lying
// directly in the root, then the first in sorted order; with no match, "<root>/<name>.vdpk".
QString RestoreTargetFor(const QString &root, const QString &projectName, const QString &guid)
{
    const QString own = QDir(root).filePath(projectName + QStringLiteral(".vdpk"));
    // The catalogue's folders: not the backups, not version control.
    const TGirderProjectFileCollectionBuilder catalogue(root);
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        // The base name must equal the project name exactly, and the extension must pass the
        // catalogue's case-insensitive ".vdpk" test.
        if (file.completeBaseName() != projectName || !catalogue.AcceptExt(QLatin1Char('.') + file.suffix()))
            continue;
        // Every folder between the root and the file must pass AcceptFolder; a file directly in
        // the root yields ".", which is skipped.
        const QStringList folders = QDir(root).relativeFilePath(file.absolutePath()).split(QLatin1Char('/'));
        if (std::any_of(folders.cbegin(), folders.cend(), [&](const QString &f) {
                return !f.isEmpty() && f != QStringLiteral(".") && !catalogue.AcceptFolder(f);
            }))
            continue;
        found << file.filePath();
    }
    if (found.isEmpty())
        return own;
    // Sorting makes the choice among several matches independent of directory iteration order.
    std::sort(found.begin(), found.end());
    if (!guid.isEmpty()) {
        for (const QString &path : std::as_const(found))
            if (TKyProject::GuidNamedBy(path) == guid)
                return path;
    }
    for (const QString &path : std::as_const(found))
        if (QFileInfo(path).absolutePath() == QFileInfo(own).absolutePath())
            return path;
    return found.first();
}

QString BackupUnreadableReason(const QString &source)
{
    TKyProject backup;
    // An empty result means the backup was read without error.
    if (backup.Inspect(source))
        return {};
    return QStringLiteral("备份文件已损坏或无法读取，不能恢复；工程文件保持原样。\r\n\r\n%1").arg(backup.LastError());
}

bool RestoreBackup(const QString &source, const QString &target, QString *error, QString *kept)
{
    if (kept)
        kept->clear();
    // An unreadable backup is refused before anything on disk is touched.
    const QString unreadable = BackupUnreadableReason(source);
    if (!unreadable.isEmpty()) {
        *error = unreadable;
        return false;
    }
    if (QFileInfo::exists(target)) {
        // Named as the restore dialog lists it: the replaced project's GUID and name, today.
        QString guid = TKyProject::GuidNamedBy(target);
        if (guid.isEmpty())
            guid = GuidOfBackup(QFileInfo(source).fileName());
        if (guid.isEmpty())
            guid = Delphi::newGuidText();
        const QDateTime now = QDateTime::currentDateTime();
        const QString base = TKyProject::GetBackupFolder()
                             + TKyProject::MakeBackupFileName(guid, QFileInfo(target).completeBaseName(), QString(),
                                                              now.date())
                             + QStringLiteral("恢复前-") + now.toString(QStringLiteral("hhmmss"));
        QString copy = base + QStringLiteral(".bak");
        // A name already taken gets "-2", then "-3" and so on before ".bak".
        for (int n = 2; QFileInfo::exists(copy); ++n)
            copy = base + QStringLiteral("-%1.bak").arg(n);
        QString why;
        // If the current project cannot be kept, it is not overwritten.
        if (!AtomicFile::copy(target, copy, &why)) {
            *error = QStringLiteral("无法先保留原工程文件，没有恢复：%1").arg(why);
            return false;
        }
        // Dated now, not as the project was last written: the newest backup, which pruning keeps.
        QFile stamped(copy);
        // A failed time stamp is ignored; the copy is kept either way.
        if (stamped.open(QIODevice::ReadWrite))
            stamped.setFileTime(now, QFileDevice::FileModificationTime);
        if (kept)
            *kept = copy;
    }
    QString why;
    if (!AtomicFile::copy(source, target, &why)) {
        *error = QStringLiteral("恢复工程文件失败：%1").arg(why);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TProjectFileRecoverForm::TProjectFileRecoverForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProjectFileRecoverForm"));
    setWindowTitle(QStringLiteral("工程文件恢复"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto *column = new QVBoxLayout(this);

    auto *hint = new QLabel(QStringLiteral("选中要恢复的备份，点击“恢复”按钮。"), this);
    QFont hintFont = hint->font();
    hintFont.setPointSizeF(hintFont.pointSizeF() * 1.3);
    hint->setFont(hintFont);
    hint->setStyleSheet(QStringLiteral("color: teal;"));
    column->addWidget(hint);

    auto *folderRow = new QHBoxLayout;
    lblFolder = new QLabel(QStringLiteral("工程目录：") +
                               QDir::toNativeSeparators(ProgramPaths::programPath(QStringLiteral("工程文件"))),
                           this);
    lblFolder->setTextFormat(Qt::PlainText);
    folderRow->addWidget(lblFolder, 1);
    cbxKind = new QComboBox(this);
    cbxKind->setObjectName(QStringLiteral("cbxKind"));
    // Index 0 lists ".bak" backups and index 1 lists ".tmp" ones, as Extension() maps them.
    cbxKind->addItems({QStringLiteral("工程刚打开时备份"), QStringLiteral("工程使用过程备份")});
    folderRow->addWidget(cbxKind);
    column->addLayout(folderRow);

    lvFiles = new QTreeWidget(this);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setRootIsDecorated(false);
    lvFiles->setUniformRowHeights(true);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("最后修改日期"), QStringLiteral("大小")});
    lvFiles->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lvFiles->setColumnWidth(0, 470);
    lvFiles->setColumnWidth(1, 120);
    lvFiles->setColumnWidth(2, 80);
    // A backup's name starts with its GUID and ends with the project's name: the GUID is cut first,
    // then the end of a long project name, so the date stays in sight; the tip shows the whole name.
    lvFiles->setTextElideMode(Qt::ElideLeft);
    lvFiles->setItemDelegateForColumn(0, new TBackupNameDelegate(lvFiles));
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(lvFiles, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("过滤："), this));
    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    bottom->addWidget(edtFilter, 1);
    btnFilter = new QPushButton(QStringLiteral("过滤(&F)"), this);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnFilter->setAutoDefault(false);
    bottom->addWidget(btnFilter);
    bottom->addSpacing(24);
    btnRestore = new QPushButton(QStringLiteral("恢复(&R)"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    bottom->addWidget(btnRestore);
    bottom->addWidget(btnCancel);
    column->addLayout(bottom);

    // Switching the kind reloads and prunes that kind's backups and shows them all, whatever the
    // filter field holds.
    connect(cbxKind, &QComboBox::currentIndexChanged, this, [this] { LoadBackupList(); });
    connect(btnFilter, &QPushButton::clicked, this, &TProjectFileRecoverForm::ApplyFilter);
    connect(btnRestore, &QPushButton::clicked, this, &TProjectFileRecoverForm::Restore);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click runs Restore with its checks, just as the button and the context menu do.
    connect(lvFiles, &QTreeWidget::itemDoubleClicked, this, [this] { Restore(); });
    connect(lvFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("恢复(&R)"), this, &TProjectFileRecoverForm::Restore);
        menu.exec(lvFiles->viewport()->mapToGlobal(pos));
    });

    resize(715, 397);
    setFixedSize(size());
    // Opening the dialog always loads, and therefore prunes, the ".bak" backups first.
    LoadBackupList();
}

QString TProjectFileRecoverForm::Extension() const
{
    return cbxKind->currentIndex() == 1 ? QStringLiteral(".tmp") : QStringLiteral(".bak");
}

void TProjectFileRecoverForm::LoadBackupList()
{
    // Each reload deletes the backups that pruning drops from the backup folder.
    m_entries = ::LoadBackupList(TKyProject::GetBackupFolder(), Extension());
    showEntries({});
}

void TProjectFileRecoverForm::ApplyFilter()
{
    showEntries(Delphi::trim(edtFilter->text()));
}

void TProjectFileRecoverForm::showEntries(const QString &filter)
{
    lvFiles->clear();
    for (int i = 0; i < m_entries.size(); ++i) {
        const TFileInfo &info = m_entries[i];
        if (!BackupMatches(info, filter))
            continue;
        auto *item = new QTreeWidgetItem(lvFiles);
        // The "备份\\" prefix is shown text only; the real path stays in the entry.
        item->setText(0, QStringLiteral("备份\\") + info.FileName);
        item->setToolTip(0, item->text(0));
        item->setText(1, info.Date.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        item->setText(2, QString::asprintf("%.2f KB", info.SizeKB));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // The entry's index is stored so that, with a filter on, a row still maps back to its
        // m_entries item.
        item->setData(0, Qt::UserRole, i);
    }
}

void TProjectFileRecoverForm::Restore()
{
    const QTreeWidgetItem *item = lvFiles->currentItem();
    // A current item can exist without being selected, and that case counts as no choice.
    if (!item || !item->isSelected()) {
        Messages::ask(this, QStringLiteral("请选择要恢复的工程文件。"), QStringLiteral("提示"),
                      Messages::Icon::Information, Messages::Ok);
        return;
    }
    const TFileInfo &info = m_entries.at(item->data(0, Qt::UserRole).toInt());
    const QString name = ProjectNameOfBackup(info.Name);
    // The target is named by the backup: a name without a project, or one that is no file name,
    // would put the copy somewhere no project list finds it.
    if (Delphi::trim(name).isEmpty() || !IsValidProjectFileName(name)) {
        Messages::ask(this, QStringLiteral("备份文件名中没有可用的工程名称，不能恢复：\r\n%1").arg(info.FileName),
                      QStringLiteral("提示"), Messages::Icon::Warning, Messages::Ok);
        return;
    }
    const QString source = info.Path;
    // A backup that does not read would put broken bytes over the project: refused before asking.
    const QString unreadable = BackupUnreadableReason(source);
    if (!unreadable.isEmpty()) {
        Messages::ask(this, unreadable, QStringLiteral("提示"), Messages::Icon::Warning, Messages::Ok);
        return;
    }
    // The backup's GUID lets RestoreTargetFor pick the matching project when several share the
    // name.
    const QString target = RestoreTargetFor(ProjectCatalogRoot(), name, GuidOfBackup(info.FileName));
    const Messages::Button answer = Messages::ask(
        this,
        QStringLiteral("将恢复备份工程文件：\r\n%1\r\n到：\r\n%2\r\n\r\n确定要恢复吗？")
            .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target)),
        QStringLiteral("提示"), Messages::Icon::Question, Messages::Yes | Messages::No, Messages::Yes);
    // SourceFile, TargetFile and ProjectName are set only after Yes, and nothing is copied here.
    if (answer != Messages::Yes)
        return;
    SourceFile = source;
    TargetFile = target;
    ProjectName = name;
    accept();
}

bool RunProjectFileRecover(QWidget *owner, QString *sourceFile, QString *targetFile, QString *projectName)
{
    TProjectFileRecoverForm form(owner);
    // On cancel, the output strings are left unchanged.
    if (Messages::execDialog(&form) != QDialog::Accepted)
        return false;
    *sourceFile = form.SourceFile;
    *targetFile = form.TargetFile;
    *projectName = form.ProjectName;
    return true;
}
