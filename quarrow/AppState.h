#pragma once
// Program-wide facts of the main program: its name, and whether it has been asked to quit
// (the updater launcher asks during start-up when the user chose to update).
#include <QString>

QString ProductName();

// Names the application. No display name is set: the window system would append it to every
// window title, so message boxes and the main window would no longer show their own captions.
void InitApplicationIdentity();

// Marks the application as terminating and ends every running event loop.
void RequestApplicationQuit();
bool ApplicationTerminating();
// Tests run start-up more than once in one process.
void ResetApplicationTerminating();

// Qt's own texts (file dialogs, edit menus, standard buttons) in Chinese, as the rest of the
// program speaks, when the system has Qt's translations; the translator is a child of the
// application. Null when there are none.
class QTranslator;
QTranslator *InstallQtTranslations();

// An icon drawn from one character on a coloured tile: the toolbar, menus and start page use
// these instead of picture files.
class QIcon;
class QColor;
QIcon GlyphIcon(const QString &glyph, const QColor &color, int size = 32);
