#include "ThemeIcons.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyleOption>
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

// The application's style, keeping what standardIcon made for each picture, writing direction and
// icon theme (the picture may come from the theme); everything else is the style's own.
class IconCachingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        const Qt::LayoutDirection direction = option ? option->direction
                                              : widget ? widget->layoutDirection()
                                                       : QGuiApplication::layoutDirection();
        const QString key = QString::number(int(which)) + QLatin1Char(direction == Qt::RightToLeft ? 'r' : 'l') +
                            QIcon::themeName();
        auto found = m_icons.constFind(key);
        if (found == m_icons.constEnd())
            found = m_icons.insert(key, QProxyStyle::standardIcon(which, option, widget));
        return *found;
    }

private:
    mutable QHash<QString, QIcon> m_icons;
};

} // namespace

void UseIconCachingStyle()
{
    if (dynamic_cast<IconCachingStyle *>(QApplication::style()))
        return;
    // The style the application chose (its default or the user's -style), made anew: the proxy
    // owns what it wraps, and the application deletes its old style.
    QApplication::setStyle(new IconCachingStyle(QApplication::style()->name()));
}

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
