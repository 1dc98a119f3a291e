#pragma once
// Entry points of features that other units provide: the project editor and the commands of the
// sheet surface below. Bodies still to come live in PendingFeatures.cpp; each unit that
// implements one removes its body there.
#include <QByteArray>
#include <QString>

class QWidget;
class TCell;
class TEditorBase;

// The editor window for one project, created with the main window as owner (EditorFrm.cpp).
TEditorBase *CreateEditorWindow(QWidget *owner);

// Tells the user that a command of a feature still to come is not available yet.
void ShowFeatureNotAvailable(QWidget *parent, const QString &feature);

// Commands of the editor's sheet surface that later units provide.
// The special-characters palette "常用字符".
void ShowConstCharFrm();
// The seal picker; on "插入" the chosen seal is placed at the current cell of `cell`.
void InsertSealFromPicker(QWidget *owner, TCell *cell);
