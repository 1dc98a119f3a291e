#include "ThemeIcons.h"

#include <QAction>
#include <QDir>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

namespace {

// Icons every bar needs: a theme that has them is a theme for office tools.
const char *const kProbes[] = {"edit-cut", "format-justify-left", "edit-table-insert-row-above"};

bool themeHasProbes()
{
    for (const char *name : kProbes)
        if (!QIcon::hasThemeIcon(QLatin1String(name)))
            return false;
    return true;
}

} // namespace

void UseToolbarIconTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Without a desktop the platform may know no icon folder at all.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                     QStandardPaths::LocateDirectory);
    dataDirs << QStringLiteral("/usr/share/icons");
    for (const QString &dir : dataDirs)
        if (!paths.contains(dir) && !paths.contains(QDir::cleanPath(dir)) && QDir(dir).exists())
            paths << QDir::cleanPath(dir);
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty() || !themeHasProbes())
        QIcon::setThemeName(PackagedIconTheme);
    QIcon::setFallbackThemeName(PackagedIconTheme);
}

QIcon ThemeIcon(const QString &name)
{
    UseToolbarIconTheme();
    return QIcon::fromTheme(name);
}

void SetButtonIcon(QToolButton *button, const QString &iconName)
{
    const QIcon icon = ThemeIcon(iconName);
    if (button->toolTip().isEmpty())
        button->setToolTip(button->text());
    button->setIcon(icon);
    button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

void SetActionIcon(QToolBar *bar, QAction *action, const QString &iconName)
{
    action->setIcon(ThemeIcon(iconName));
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
        SetButtonIcon(button, iconName);
}
