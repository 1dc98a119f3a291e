#pragma once
// Toolbar pictures from the freedesktop icon theme installed with the programs (Breeze, from
// Debian's breeze-icon-theme). A button asks for its icon by its freedesktop name; where no
// theme has that icon, the button shows its caption instead, so a missing theme costs room on
// the bar, never a command. Commands the theme has no fitting picture for use the programs' own
// pictures, drawn in the theme's style and named "quarrow-..."; they follow the bars' colours
// (light or dark) as the theme does.
#include <QIcon>
#include <QString>

class QAction;
class QToolBar;
class QToolButton;

// The theme the programs' bars are drawn for, and its variant for dark bars.
inline const QString PackagedIconTheme = QStringLiteral("breeze");
inline const QString PackagedDarkIconTheme = QStringLiteral("breeze-dark");

// Makes the themes findable once: the system's icon folders are searched even where no desktop
// names them, the desktop's own theme is kept when it has the bars' icons, and the packaged
// theme is used otherwise and for whatever the desktop's theme lacks.
void UseToolbarIconTheme();

// Makes the application's style one that keeps the standard icons it has made (an editor window's
// title bar buttons, a toolbar's overflow arrow): the style otherwise reads their image files anew
// for every window and toolbar. Call once the application object exists, before the windows.
void UseIconCachingStyle();

// The icon of that freedesktop name, or of one of the programs' own pictures; null when there is
// none (or the pictures cannot be drawn: no SVG support).
QIcon ThemeIcon(const QString &name);

// True when the application's windows are dark, so pictures must be light to be seen.
bool DarkBars();

// The button shows the named icon, with its caption as tooltip; without the icon it shows the
// caption.
void SetButtonIcon(QToolButton *button, const QString &iconName);
// The same for the button of `action` on `bar`.
void SetActionIcon(QToolBar *bar, QAction *action, const QString &iconName);
