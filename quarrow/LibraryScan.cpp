/*
 * Finds the ".dbx" template libraries under a root folder and sorts them by the settings file's
 * order. ScanLibraryFiles clears the scan, reads the order list, makes one slot per entry and
 * starts the recursive walk at the root with an empty prefix. The walk puts each library either
 * into the slot its entry's `ord` names or onto the unlisted tail. offered() then joins the filled
 * slots and the tail into one list.
 */
#include "LibraryScan.h"

#include "AppConfig.h"
#include "ProgramPaths.h"

#include <QDir>
#include <QFileInfo>

QList<TExtendInfo> TLibraryScan::offered() const
{
    QList<TExtendInfo> list;
    for (const auto &slot : slots) {
        if (slot)
            list.append(*slot);
    }
    // Filled slots come first and empty ones are skipped. For example, slots {A, empty, B} with
    // unlisted {C} give A, B, C.
    return list + unlisted;
}

namespace {

void walk(const QString &root, const QString &folder, const QString &prefix,
          const QList<AppConfig::TemplateOrder> &order, TLibraryScan &scan)
{
    // Windows lists a folder in name order; readdir's order would differ from run to run.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            // A linked folder is never entered, so a link that points back up the tree cannot make
            // the recursion loop.
            if (!entry.isSymLink())
                walk(root, entry.filePath(), prefix + entry.fileName() + QLatin1Char('\\'), order, scan);
            continue;
        }
        // The suffix test ignores case, so "X.DBX" is taken. A link whose target is missing fails
        // isFile and is skipped.
        if (entry.suffix().compare(QLatin1String("dbx"), Qt::CaseInsensitive) != 0 || !entry.isFile())
            continue;
        if (entry.isSymLink() && !ProgramPaths::isInside(root, entry.filePath()))
            continue;
        // completeBaseName drops only the last suffix. For example, "a.b.dbx" in sub-folder "sub"
        // gives Name "a.b" and Path "sub\a.b.dbx".
        const TExtendInfo info{entry.completeBaseName(), prefix + entry.fileName()};
        auto listed = std::find_if(order.begin(), order.end(),
                                   [&](const AppConfig::TemplateOrder &t) { return t.name == info.Name; });
        // The first entry with the same name decides, and names are compared case-sensitively. An
        // entry with a negative `ord`, or one not below the slot count, drops the file from both
        // lists.
        if (listed == order.end())
            scan.unlisted.append(info);
        else if (listed->ord >= 0 && listed->ord < scan.slots.size())
            scan.slots[listed->ord] = info;
    }
}

} // namespace

bool ScanLibraryFiles(TLibraryScan &scan, QString *error, const QString &root)
{
    // The scan is reset first, so a failed settings read leaves an empty scan rather than the last
    // result.
    scan = {};
    const QString folder = root.isEmpty() ? ProgramPaths::programPath(QStringLiteral("系统数据")) : root;
    QList<AppConfig::TemplateOrder> order;
    if (!AppConfig::ReadTemplateOrder(folder + QStringLiteral("/AppConfig.xml"), &order, error))
        return false;
    // Valid `ord` values are therefore 0 to size-1.
    scan.slots.resize(order.size());
    walk(folder, folder, QString(), order, scan);
    return true;
}
