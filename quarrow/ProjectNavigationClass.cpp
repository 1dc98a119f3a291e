/*
 * Scans the projects folder into an ordered list of project files, runs file-level commands on
 * those files (delete, clone, import, export), and keeps two small stores: an INI-like
 * configuration for icons and navigation texts, and the list of recently opened projects. A
 * builder walks a folder recursively and turns each file into a TProjectItem holding a shared
 * TProjectFileInfo with the file's path, extension, name, date and size. It then sorts the items
 * by a per-category .ord file and rewrites that file in the resulting order. TProjectNavigation
 * addresses the builder's current collection by index. The settings and history objects are
 * created lazily as globals and written back by ReleaseNavigationSettings.
 */
#include "ProjectNavigationClass.h"

#include "AtomicFile.h"
#include "DelphiText.h"
#include "GbkText.h"
#include "KyProjectUnit.h"
#include "MessageService.h"
#include "ProgramPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace {

const QString kCaption = QStringLiteral("提示");

// Adds a '/' only when the folder lacks one: ("a/", "b") and ("a", "b") both give "a/b", and an
// empty folder gives "/b".
QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Copy failures show a warning box with a single OK button, the reason following the fixed prefix.
void reportCopyFailure(QWidget *parent, const QString &reason)
{
    Messages::ask(parent, QStringLiteral("复制工程文件失败：%1").arg(reason), kCaption,
                  Messages::Icon::Warning, Messages::Ok);
}

// True only when the answer is Yes, which is also the default button.
bool askOverwrite(QWidget *parent)
{
    return Messages::ask(parent, QStringLiteral("文件已存在,是否覆盖?"), kCaption, Messages::Icon::Question,
                         Messages::Yes | Messages::No, Messages::Yes)
           == Messages::Yes;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TProjectFileInfo::TProjectFileInfo(const QString &folder, const QString &fileName)
{
    // A path that is not an existing regular file leaves every value unset, so GetValue returns
    // empty strings for it.
    const QString path = joinPath(folder, fileName);
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    m_values.insert(QStringLiteral("Url"), path);
    // The name is split at the last dot, and Ext keeps that dot: "a.b.vdpk" gives Ext ".vdpk" and
    // Name "a.b". A name with no dot gets an empty Ext.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    m_values.insert(QStringLiteral("Ext"), dot >= 0 ? fileName.mid(dot) : QString());
    m_values.insert(QStringLiteral("Name"), dot >= 0 ? fileName.left(dot) : fileName);
    // CreateDate is filled from the last modification time, not the creation time, in the fixed
    // format that dateText writes.
    m_values.insert(QStringLiteral("CreateDate"), dateText(info.lastModified()));
    m_values.insert(QStringLiteral("FileSize"), QString::number(info.size()));
}

QString TProjectFileInfo::GetValue(const QString &name) const
{
    return m_values.value(name);
}

void TProjectFileInfo::SetValue(const QString &name, const QString &value)
{
    // An empty value is ignored, so SetValue never clears a key that is already set.
    if (value.isEmpty())
        return;
    m_values.insert(name, value);
}

QString TProjectFileInfo::dateText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Tries the fixed format that dateText writes, then ISO 8601, then the system locale's short
// format. `ok` reports whether any of them gave a valid time.
QDateTime TProjectFileInfo::parseDate(const QString &text, bool *ok)
{
    QDateTime result = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODate);
    if (!result.isValid())
        result = QLocale::system().toDateTime(text, QLocale::ShortFormat);
    if (ok)
        *ok = result.isValid();
    return result;
}

// ---------------------------------------------------------------------------------------------

TProjectItem::TProjectItem(std::shared_ptr<IProjectInfo> info, const QString &relative)
    : relativePath(relative), m_info(std::move(info))
{
}

QString TProjectItem::GetValue(const QString &name) const
{
    // An item without info answers every name with an empty string.
    return m_info ? m_info->GetValue(name) : QString();
}

void TProjectItem::MarkDrawn()
{
    if (m_info)
        m_info->MarkDrawn();
}

TProjectItem *TProjectCollection::Item(int index) const
{
    // An out-of-range index gives null instead of failing; every navigation command checks for
    // that null.
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[size_t(index)].get();
}

int TProjectCollection::Add(std::unique_ptr<TProjectItem> item)
{
    // A null item is not stored and gives -1. Otherwise the result is the new item's index, which
    // equals the previous Count().
    if (!item)
        return -1;
    m_items.push_back(std::move(item));
    return Count() - 1;
}

// ---------------------------------------------------------------------------------------------

TProjectCollectionBuilder::TProjectCollectionBuilder(const QString &root)
    : m_root(root), m_collection(root)
{
}

// Every extension is accepted, so each file the scan finds becomes an item.
bool TProjectFileCollectionBuilder::AcceptExt(const QString &) const
{
    return true;
}

bool TProjectFileCollectionBuilder::AcceptFolder(const QString &) const
{
    return true;
}

// The first entry is always "所有工程", which stands for the whole tree. The root's immediate
// subfolders follow, sorted by name with case ignored.
bool TProjectFileCollectionBuilder::GetCategories(QStringList *strings)
{
    if (!strings)
        return false;
    strings->clear();
    strings->append(QStringLiteral("所有工程"));
    const QFileInfoList dirs = QDir(m_root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &dir : dirs) {
        if (AcceptFolder(dir.fileName()))
            strings->append(dir.fileName());
    }
    return true;
}

QString TProjectFileCollectionBuilder::OrderFilePath(const QString &category) const
{
    // An empty category (the whole tree) uses "默认排序.ord"; any other category uses
    // "<category>.ord". Both kinds of file sit in the root folder.
    const QString name = category.isEmpty() ? QStringLiteral("默认排序") : category;
    return joinPath(m_root, name + QStringLiteral(".ord"));
}

bool TProjectFileCollectionBuilder::CollectItems(const QString &category, ProjectItemList *list)
{
    if (!list)
        return false;
    // Scan, order and save run in that order on every call, so the .ord file is rewritten to list
    // exactly the files just found. Entries for files that vanished drop out. The result is true
    // only when at least one file was found.
    const QString folder = category.isEmpty() ? m_root : joinPath(m_root, category);
    ScanProjectFiles(folder, list);
    ApplyOrder(list, category);
    SaveOrderFile(*list, category);
    return !list->empty();
}

TProjectCollection *TProjectFileCollectionBuilder::GetCollection(const QString &category)
{
    // The same m_collection is returned on every call. It is cleared and refilled from a fresh
    // scan, and Changed is called once, after the last item is added.
    m_collection.Clear();
    ProjectItemList items;
    CollectItems(category, &items);
    for (auto &item : items)
        m_collection.Add(std::move(item));
    m_collection.Changed();
    return &m_collection;
}

void TProjectFileCollectionBuilder::ScanProjectFiles(const QString &folder, ProjectItemList *list)
{
    // `visited` is new for each scan, so the guard below only works within a single walk.
    QStringList visited;
    scanFolder(folder, list, &visited);
}

void TProjectFileCollectionBuilder::scanFolder(const QString &folder, ProjectItemList *list, QStringList *visited)
{
    // A folder reached twice (a link back up the tree) is listed once, so the walk always ends.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // Canonical paths resolve links, so two routes to one folder compare equal. An empty canonical
    // path means the folder does not exist, and it is skipped.
    if (canonical.isEmpty() || visited->contains(canonical))
        return;
    visited->append(canonical);

    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const QDir root(m_root);
    // Entries come sorted by name with case ignored, and each subfolder is walked where it occurs.
    // The list is therefore depth-first in name order before any .ord ordering is applied.
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            scanFolder(entry.filePath(), list, visited);
            continue;
        }
        const QString name = entry.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (!AcceptExt(dot >= 0 ? name.mid(dot) : QString()))
            continue;
        auto info = std::make_shared<TProjectFileInfo>(entry.absolutePath(), name);
        // The path relative to the root is the item's key in the .ord file, so the same file keeps
        // its place even when it is reached through different absolute paths.
        const QString relative = ProgramPaths::toStored(root.relativeFilePath(entry.absoluteFilePath()));
        list->push_back(std::make_unique<TProjectItem>(info, relative));
    }
}

void TProjectFileCollectionBuilder::ApplyOrder(ProjectItemList *list, const QString &category)
{
    const QString path = OrderFilePath(category);
    // A missing or unreadable order file leaves the scan order as it is.
    if (!QFileInfo(path).isFile())
        return;
    bool ok = false;
    const QStringList lines = Gbk::readLines(path, &ok);
    if (!ok)
        return;
    QHash<QString, int> position;
    for (int i = 0; i < lines.size(); ++i) {
        // Keys are compared in upper case. A path listed twice keeps the position of its first
        // line.
        const QString key = Delphi::upperCase(lines[i]);
        if (!position.contains(key))
            position.insert(key, i);
    }
    // A file not listed gets -1, so the stable sort puts new files first in scan order, then
    // listed files in file order. For example, lines B, A with files A, B, C give C, B, A.
    for (auto &item : *list)
        item->sortIndex = position.value(Delphi::upperCase(item->relativePath), -1);
    std::stable_sort(list->begin(), list->end(),
                     [](const auto &a, const auto &b) { return a->sortIndex < b->sortIndex; });
}

void TProjectFileCollectionBuilder::SaveOrderFile(const ProjectItemList &list, const QString &category)
{
    QStringList lines;
    // The order is saved in upper case, the same form that ApplyOrder compares in.
    for (const auto &item : list)
        lines.append(Delphi::upperCase(item->relativePath));
    const QString path = OrderFilePath(category);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The order is a convenience: a folder that cannot be written keeps the scan order next time.
    Gbk::writeLines(path, lines);
}

// ---------------------------------------------------------------------------------------------

bool IsValidProjectName(const QString &name)
{
    if (Delphi::trim(name).isEmpty() || name.size() > 260)
        return false;
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

bool IsSameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // The result is true only when the first path exists. Canonical paths resolve links and
    // relative parts, so different spellings of one file match.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The builder is made from the root once, at construction. A factory that returns null makes every
// indexed command fail.
TProjectNavigation::TProjectNavigation(const BuilderFactory &factory, const QString &root)
    : m_root(root), m_builder(factory(root))
{
}

TProjectItem *TProjectNavigation::item(int index) const
{
    // Indexes refer to the builder's current collection.
    return m_builder ? m_builder->CurrentCollection()->Item(index) : nullptr;
}

bool TProjectNavigation::DeleteProjectFile(int index)
{
    TProjectItem *entry = item(index);
    if (!entry)
        return false;
    // Only the file is removed; nothing here takes the item out of the collection.
    return QFile::remove(entry->GetValue(QStringLiteral("Url")));
}

bool TProjectNavigation::CloneProject(int index, const QString &newName, QWidget *parent)
{
    TProjectItem *entry = item(index);
    if (!entry)
        return false;
    if (!IsValidProjectName(newName)) {
        Messages::ask(parent, QStringLiteral("工程名称无效，名称不能为空，也不能包含下列字符：\\ / : * ? \" < > |"),
                      kCaption, Messages::Icon::Information, Messages::Ok);
        return false;
    }
    const QString url = entry->GetValue(QStringLiteral("Url"));
    // The copy goes beside the original and keeps its extension: cloning "d/p.vdpk" as "q" targets
    // "d/q.vdpk".
    const QString target = joinPath(QFileInfo(url).absolutePath(), newName + entry->GetValue(QStringLiteral("Ext")));
    // File names differ by case here, so only the very same file counts as "itself".
    if (target == url || IsSameFile(target, url))
        return false;
    // An existing target is never overwritten here, whereas import and export ask first.
    if (QFileInfo::exists(target)) {
        Messages::ask(parent, QStringLiteral("同名工程已存在!"), kCaption, Messages::Icon::Information, Messages::Ok);
        return false;
    }
    return CopyProjectFile(url, target, parent);
}

bool TProjectNavigation::ImportProject(const QString &path, QWidget *parent)
{
    // The import keeps its file name and lands in the root itself, not in a category folder.
    const QString target = joinPath(m_root, QFileInfo(path).fileName());
    if (IsSameFile(path, target)) {
        reportCopyFailure(parent, QStringLiteral("文件已在工程文件夹中。"));
        return false;
    }
    // Read as opening reads it: a file that would not open is not brought in.
    TKyProject incoming;
    // The read check comes before any overwrite question, so a broken file is refused without
    // asking.
    if (!incoming.Inspect(path)) {
        Messages::ask(parent, QStringLiteral("工程文件已损坏或无法读取，未能导入。\r\n\r\n%1").arg(incoming.LastError()),
                      kCaption, Messages::Icon::Warning, Messages::Ok);
        return false;
    }
    if (QFileInfo::exists(target) && !askOverwrite(parent))
        return false;
    // The root may not exist yet, so it is created before the copy.
    QDir().mkpath(m_root);
    return CopyProjectFile(path, target, parent);
}

bool TProjectNavigation::ExportProject(int index, const QString &targetPath, QWidget *parent)
{
    TProjectItem *entry = item(index);
    if (!entry)
        return false;
    const QString url = entry->GetValue(QStringLiteral("Url"));
    // Exporting onto the project's own file is refused before any overwrite question is asked.
    if (IsSameFile(url, targetPath)) {
        reportCopyFailure(parent, QStringLiteral("不能将工程复制到其自身。"));
        return false;
    }
    if (QFileInfo::exists(targetPath) && !askOverwrite(parent))
        return false;
    return CopyProjectFile(url, targetPath, parent);
}

QString TProjectNavigation::SuggestCopyName(int index) const
{
    TProjectItem *entry = item(index);
    if (!entry)
        return {};
    const QString name = entry->GetName();
    const QString ext = entry->GetValue(QStringLiteral("Ext"));
    const QString folder = QFileInfo(entry->GetValue(QStringLiteral("Url"))).absolutePath();
    // Tries "<name>(复件1)" through "<name>(复件10)" in the project's folder and returns the first
    // that is unused. When all ten exist, "<name>(复件)" is returned without being checked.
    for (int n = 1; n <= 10; ++n) {
        const QString candidate = QStringLiteral("%1(复件%2)").arg(name).arg(n);
        if (!QFileInfo::exists(joinPath(folder, candidate + ext)))
            return candidate;
    }
    return name + QStringLiteral("(复件)");
}

bool TProjectNavigation::CopyProjectFile(const QString &source, const QString &target, QWidget *parent)
{
    QString error;
    // On failure the reason that AtomicFile::copy puts in `error` is shown to the user. Success
    // shows nothing.
    if (AtomicFile::copy(source, target, &error))
        return true;
    reportCopyFailure(parent, error);
    return false;
}

// ---------------------------------------------------------------------------------------------

TProjectNavigationCfg::TProjectNavigationCfg(const QString &path, const QString &iconFolder)
    : m_path(path), m_iconFolder(iconFolder)
{
    // A missing file gives an empty configuration; its path is still kept for save.
    if (!QFileInfo(path).isFile())
        return;
    const QStringList lines = Gbk::readLines(path);
    for (const QString &raw : lines) {
        const QString line = Delphi::trim(raw);
        if (line.isEmpty())
            continue;
        // A bracketed line starts a section. Lines before the first section are dropped, so save
        // does not write them back.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            m_sections.append(Section{Delphi::trim(line.mid(1, line.size() - 2)), {}});
            continue;
        }
        if (m_sections.isEmpty())
            continue;
        // Lines without '=' are kept as key-only entries and written back as they are. Otherwise
        // key and value are split at the first '=' and trimmed, so "a = b=c" gives key "a" and
        // value "b=c".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            m_sections.last().entries.append(Entry{line, {}, false});
        else
            m_sections.last().entries.append(Entry{Delphi::trim(line.left(eq)), Delphi::trim(line.mid(eq + 1)), true});
    }
}

const TProjectNavigationCfg::Section *TProjectNavigationCfg::findSection(const QString &name) const
{
    for (const Section &s : m_sections) {
        // Section names match with case ignored, and the first match wins.
        if (Delphi::sameText(s.name, name))
            return &s;
    }
    return nullptr;
}

QString TProjectNavigationCfg::readValue(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section)) {
        for (const Entry &e : s->entries) {
            // Key-only entries never match a key, so they are never read or overwritten.
            if (e.hasValue && Delphi::sameText(e.key, key))
                return e.value;
        }
    }
    return {};
}

void TProjectNavigationCfg::writeValue(const QString &section, const QString &key, const QString &value)
{
    // findSection returns a const pointer, hence the cast. A missing section is appended at the
    // end.
    Section *target = const_cast<Section *>(findSection(section));
    if (!target) {
        m_sections.append(Section{section, {}});
        target = &m_sections.last();
    }
    // The first entry with the key is changed in place and keeps its position. A new key is
    // appended to the end of its section.
    for (Entry &e : target->entries) {
        if (e.hasValue && Delphi::sameText(e.key, key)) {
            e.value = value;
            return;
        }
    }
    target->entries.append(Entry{key, value, true});
}

bool TProjectNavigationCfg::save(QString *error) const
{
    QStringList lines;
    for (const Section &s : m_sections) {
        // Each section is written as its header, its entries in order, then an empty line. Blank
        // lines and the spaces around '=' in the file that was read are not reproduced.
        lines.append(QLatin1Char('[') + s.name + QLatin1Char(']'));
        for (const Entry &e : s.entries)
            lines.append(e.hasValue ? e.key + QLatin1Char('=') + e.value : e.key);
        lines.append(QString());
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return Gbk::writeLines(m_path, lines, error);
}

QStringList TProjectNavigationCfg::LoadIconNames()
{
    m_iconNames.clear();
    m_iconIndex.clear();
    // Icon names are gathered from the category icons section first, then the project icons
    // section, each name once, in order of appearance. Earlier indexes are cleared, so every name
    // needs SetIconIndex again.
    for (const QString &section : {QStringLiteral("工程分类图标"), QStringLiteral("工程图标")}) {
        const Section *s = findSection(section);
        if (!s)
            continue;
        for (const Entry &e : s->entries) {
            if (e.hasValue && !e.value.isEmpty() && !m_iconNames.contains(e.value))
                m_iconNames.append(e.value);
        }
    }
    return m_iconNames;
}

QString TProjectNavigationCfg::GetIconPath(const QString &iconName) const
{
    // The name comes from a settings file: it may name a file below the icons folder only.
    const std::optional<QString> path = ProgramPaths::confine(m_iconFolder, iconName);
    // A name that confine rejects gives an empty path.
    return path ? *path : QString();
}

int TProjectNavigationCfg::GetIconIndex(const QString &iconName) const
{
    // Only names from the last LoadIconNames call count. A name whose index was never set gives
    // -1.
    if (!m_iconNames.contains(iconName))
        return -1;
    return m_iconIndex.value(iconName, -1);
}

void TProjectNavigationCfg::SetIconIndex(const QString &iconName, int index)
{
    if (m_iconNames.contains(iconName))
        m_iconIndex.insert(iconName, index);
}

int TProjectNavigationCfg::GetProjectIconIndex(const QString &extension) const
{
    // Until LoadIconNames has found a name, every lookup gives -1.
    if (m_iconNames.isEmpty())
        return -1;
    // A leading dot is dropped, so ".vdpk" and "vdpk" look up the same key in "工程图标".
    const QString key = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    return GetIconIndex(readValue(QStringLiteral("工程图标"), key));
}

int TProjectNavigationCfg::GetCategoryIconIndex(const QString &category) const
{
    if (m_iconNames.isEmpty())
        return -1;
    return GetIconIndex(readValue(QStringLiteral("工程分类图标"), category));
}

QString TProjectNavigationCfg::ReadSearchItems() const
{
    // These texts live in the "导航界面" section. Writing changes only memory until save runs.
    return readValue(QStringLiteral("导航界面"), QStringLiteral("搜索条目"));
}

QString TProjectNavigationCfg::ReadFilterItems() const
{
    return readValue(QStringLiteral("导航界面"), QStringLiteral("过滤条目"));
}

void TProjectNavigationCfg::WriteSearchItems(const QString &text)
{
    writeValue(QStringLiteral("导航界面"), QStringLiteral("搜索条目"), text);
}

void TProjectNavigationCfg::WriteFilterItems(const QString &text)
{
    writeValue(QStringLiteral("导航界面"), QStringLiteral("过滤条目"), text);
}

// ---------------------------------------------------------------------------------------------

TProjectHistroy::TProjectHistroy(const QString &path)
    : m_path(path)
{
    if (!QFileInfo(path).isFile())
        return;
    m_items = Gbk::readLines(path);
    // Paths whose file no longer exists are dropped on load. The loop walks backward so that a
    // removal does not shift entries not yet checked.
    for (int i = m_items.size() - 1; i >= 0; --i) {
        if (!QFileInfo(m_items[i]).isFile())
            m_items.removeAt(i);
    }
}

void TProjectHistroy::AddRecent(const QString &path)
{
    // Paths keep their case: file names differ by case on this system.
    const QString entry = Delphi::trim(path);
    // The trimmed path is matched exactly and moved to the front, so adding it again never
    // duplicates it. Entries past MaxEntries fall off the end, oldest first.
    m_items.removeAll(entry);
    m_items.prepend(entry);
    while (m_items.size() > MaxEntries)
        m_items.removeLast();
}

void TProjectHistroy::GetRecent(QStringList *list) const
{
    // A null list is ignored.
    if (list)
        *list = m_items;
}

bool TProjectHistroy::save(QString *error) const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The folder is created first. A write failure is reported through `error` and the return
    // value.
    return Gbk::writeLines(m_path, m_items, error);
}

// ---------------------------------------------------------------------------------------------

namespace {
// Created on first use by the accessors below and destroyed by ReleaseNavigationSettings.
std::unique_ptr<TProjectNavigationCfg> g_cfg;
std::unique_ptr<TProjectHistroy> g_history;
} // namespace

TProjectNavigationCfg *NavigationCfg()
{
    // The settings file and the icons folder are both taken from the program's folder.
    if (!g_cfg)
        g_cfg = std::make_unique<TProjectNavigationCfg>(ProgramPaths::programPath(QStringLiteral("工程导航设置.cfg")),
                                                        ProgramPaths::programPath(QStringLiteral("工程图标")));
    return g_cfg.get();
}

TProjectHistroy *ProjectHistory()
{
    if (!g_history)
        g_history = std::make_unique<TProjectHistroy>(ProgramPaths::programPath(QStringLiteral("工程打开记录.dat")));
    return g_history.get();
}

void ReleaseNavigationSettings()
{
    // Both objects are saved before they are dropped, and their save results are ignored. The next
    // accessor call builds a fresh object from the files on disk.
    if (g_cfg)
        g_cfg->save();
    if (g_history)
        g_history->save();
    g_cfg.reset();
    g_history.reset();
}
