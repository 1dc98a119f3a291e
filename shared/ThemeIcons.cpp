#include "ThemeIcons.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPalette>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

// The programs' own pictures are compiled into the library that draws the bars.
static void initOwnIcons()
{
    Q_INIT_RESOURCE(ToolbarIcons);
}

namespace {

const QLatin1String kOwnIconPrefix("quarrow-");
// Breeze's text colour, which the own pictures are drawn in, and breeze-dark's.
const QByteArray kLightBarInk = QByteArrayLiteral("#232629");
const QByteArray kDarkBarInk = QByteArrayLiteral("#fcfcfc");

// One of the own pictures in the bars' ink, at the sizes bars and menus ask for (and twice that
// for dense screens); null when the picture is unknown or SVG cannot be drawn.
QIcon ownIcon(const QString &name)
{
    static const bool registered = (initOwnIcons(), true);
    Q_UNUSED(registered);
    const bool dark = DarkBars();
    static QHash<QString, QIcon> made;
    const QString key = name + (dark ? QLatin1String(":dark") : QLatin1String(":light"));
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QIcon icon;
    QFile file(QStringLiteral(":/toolbar-icons/%1.svg").arg(name));
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        if (dark)
            svg.replace(kLightBarInk, kDarkBarInk);
        for (const int size : {16, 22, 24, 32, 44, 48}) {
            QBuffer buffer(&svg);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "svg");
            reader.setScaledSize(QSize(size, size));
            const QImage image = reader.read();
            if (image.isNull()) {
                icon = QIcon();
                break;
            }
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    made.insert(key, icon);
    return icon;
}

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
    // Breeze's dark variant draws light pictures, which dark bars need to be seen.
    const QString packaged = DarkBars() ? PackagedDarkIconTheme : PackagedIconTheme;
    if (QIcon::themeName().isEmpty() || !themeHasProbes())
        QIcon::setThemeName(packaged);
    QIcon::setFallbackThemeName(packaged);
}

bool DarkBars()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QIcon ThemeIcon(const QString &name)
{
    UseToolbarIconTheme();
    if (name.startsWith(kOwnIconPrefix))
        return ownIcon(name);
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
