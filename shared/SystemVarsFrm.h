#pragma once
// The variables table "系统变量表": system variables on the first page, project variables on the
// second. EditSystemVars runs it on a variables text and gives back the rebuilt text on OK.
#include "ProjectVariables.h"

#include <QDialog>

class QTabWidget;
class TLxGrid;
class TVariableGrid;

class TfrmSystemVars : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSystemVars(QWidget *parent = nullptr);

    // Fills both pages from `xml` (empty: no variables). False with a reason when it is no XML.
    bool LoadVariables(const QByteArray &xml, QString *error = nullptr);
    // The text OK gives: system rows, then project rows, untouched attributes kept.
    QByteArray ResultText() const;

    TVariableGrid *ActivePage() const;
    void NewVariable(bool dropDown);
    void DeleteVariables();
    void MoveVariable(int direction);
    void ConvertVariables();

    QTabWidget *pgcVars = nullptr;
    TLxGrid *LxGridSystem = nullptr;
    TLxGrid *LxGridProject = nullptr;
    TVariableGrid *systemPage = nullptr;
    TVariableGrid *projectPage = nullptr;

private:
    Variables::Document m_doc;
};

// Shows the table on `xml`. OK: xml := the rebuilt text, true. Cancel: false, xml unchanged.
// A text that is no variables XML: false, the reason in *error, no dialog shown.
bool EditSystemVars(QByteArray &xml, QWidget *parent = nullptr, QString *error = nullptr);

// The variables file edited in place: read, shown in the table, and on OK written back
// (atomically) as a text that reads back. Missing: no such file, nothing shown. Failed: *error
// names the file and says why (unreadable, no variables text, not written); the file is then as
// it was. On Edited, *xml holds the text written.
enum class VariablesFileEdit { Edited, Cancelled, Missing, Failed };
VariablesFileEdit EditVariablesFile(const QString &path, QWidget *parent, QByteArray *xml = nullptr,
                                    QString *error = nullptr);
