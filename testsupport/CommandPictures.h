#pragma once
// The pictures a window shows for its commands, as a user sees them: every toolbar button and
// every menu item that has an icon, drawn at the bars' size and compared pixel for pixel. A
// button or item names its command by the action it runs, by its "command" property, or (a
// drop-down button) by its menu's default item, so one command shown in a bar and in a menu
// counts once.
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace CommandPictures {

inline QString commandOf(const QAction *action)
{
    const QVariant named = action->property("command");
    if (named.isValid() && !named.toString().isEmpty())
        return named.toString();
    const QString text = QString(action->text()).remove(QLatin1Char('&'));
    return action->objectName().isEmpty() ? text : action->objectName();
}

inline QString commandOf(const QToolButton *button)
{
    if (button->defaultAction())
        return commandOf(button->defaultAction());
    const QVariant named = button->property("command");
    if (named.isValid() && !named.toString().isEmpty())
        return named.toString();
    if (button->menu() && button->menu()->defaultAction())
        return commandOf(button->menu()->defaultAction());
    return button->objectName().isEmpty() ? button->text() : button->objectName();
}

// What the icon draws at 22 pixels; empty when it draws nothing.
inline QByteArray pictureOf(const QIcon &icon)
{
    if (icon.isNull())
        return {};
    const QImage image = icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    QByteArray bytes = QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()) + ':';
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4);
    return bytes;
}

struct Survey {
    int pictures = 0;        // buttons and items that show a picture
    QStringList shared;      // "A = B": commands drawn with one picture, one line per picture
};

// Every command picture of `window` and its child widgets and menus. A menu that opens a
// submenu is no command and is left out.
inline Survey survey(const QWidget *window)
{
    QMap<QByteArray, QSet<QString>> commandsOf;
    Survey result;
    auto note = [&](const QIcon &icon, const QString &command) {
        const QByteArray picture = pictureOf(icon);
        if (picture.isEmpty())
            return;
        ++result.pictures;
        commandsOf[picture].insert(command);
    };
    for (const QToolButton *button : window->findChildren<QToolButton *>()) {
        if (button->objectName() != QLatin1String("qt_toolbar_ext_button"))
            note(button->icon(), commandOf(button));
    }
    QList<QAction *> items;
    for (const QMenu *menu : window->findChildren<QMenu *>())
        items += menu->actions();
    for (const QMenuBar *bar : window->findChildren<QMenuBar *>())
        items += bar->actions();
    for (const QAction *action : std::as_const(items)) {
        if (!action->isSeparator() && !action->menu())
            note(action->icon(), commandOf(action));
    }
    for (const QSet<QString> &commands : std::as_const(commandsOf)) {
        if (commands.size() > 1) {
            QStringList names(commands.begin(), commands.end());
            std::sort(names.begin(), names.end());
            result.shared << names.join(QStringLiteral(" = "));
        }
    }
    return result;
}

} // namespace CommandPictures
