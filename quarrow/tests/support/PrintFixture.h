#pragma once
// A project of filled forms for the print and export tests: locked captions beside the entries
// the user fills, several sheets, an empty table, a damaged one and awkward names; and the
// answers the print, file and batch dialogs give in the tests.
#include "EditorFixture.h"

#include "CellTypes.h"
#include "DocumentProbes.h"

#include <QColor>
#include <QPrintDialog>
#include <QPrinter>

// A form of `sheets` sheets: captions (locked, grey) beside the entries the user fills, a tip on
// the first entry, a drop-down and a merged note, all in thin lines. Sheet s > 0 carries
// "<entry>-<s+1>".
inline QByteArray formSheet(const QString &entry, int sheets = 1)
{
    using namespace cellctrl;
    TCell cell;
    if (sheets > 1)
        cell.InsertSheet(1, sheets - 1);
    const int grey = cell.FindColorIndex(QColor(0xdd, 0xdd, 0xdd), 1);
    for (int s = 0; s < sheets; ++s) {
        cell.SetSheetLabel(s, QStringLiteral("第%1页").arg(s + 1));
        cell.SetCols(6, s);
        cell.SetRows(7, s);
        const QStringList captions = {QStringLiteral("工程名称"), QStringLiteral("施工单位"), QStringLiteral("监理意见")};
        for (int i = 0; i < captions.size(); ++i) {
            cell.SetCellText(1, i + 1, s, captions[i]);
            cell.SetCellInputMode(1, i + 1, s, InputLocked);
            cell.SetCellBackColor(1, i + 1, s, grey);
        }
        cell.SetCellText(2, 1, s, s == 0 ? entry : QStringLiteral("%1-%2").arg(entry).arg(s + 1));
        cell.SetCellText(2, 2, s, QStringLiteral("华建第三公司"));
        cell.SetDropCell(2, 3, s, QStringLiteral("同意\r\n不同意"), DropListOnly);
        cell.SetCellText(2, 3, s, QStringLiteral("同意"));
        for (int row = 1; row <= 3; ++row)
            cell.SetCellInputMode(2, row, s, InputEditable);
        cell.SetCellText(1, 5, s, QStringLiteral("说明：一式三份"));
        cell.SetCellInputMode(1, 5, s, InputLocked);
        cell.MergeCells(1, 5, 4, 5);
        cell.SetCurSheet(s);
        cell.SetRangeBorder(1, 1, 4, 5, LinesAll, LineThin, -1);
    }
    cell.SetCellTip(2, 1, 0, QStringLiteral("按合同填写"));
    cell.SetCellNote(1, 1, 0, QStringLiteral("变量格"));
    cell.DefineName(QStringLiteral("工程名称"), 2, 1, 0);
    cell.DefineName(QStringLiteral("[AUTOID]"), 4, 1, 0);
    cell.SetCurSheet(0);
    return GetSheetText(&cell, 0);
}

// Where the scripted print dialog sends the output.
inline QString &printDialogPdf()
{
    static QString file;
    return file;
}
inline int printDialogToPdf(QWidget *w)
{
    QPrinter *printer = static_cast<QPrintDialog *>(w)->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(printDialogPdf());
    return QDialog::Accepted;
}
// Previews shown (the preview window is counted and closed).
inline int &printPreviews()
{
    static int count = 0;
    return count;
}
inline int countPreview(QWidget *)
{
    ++printPreviews();
    return QDialog::Rejected;
}

// 建筑 holds the templates 开工报告 (with an example), 竣工报告 (two sheets) and 坏模板 (damaged);
// the project has a one-sheet and a two-sheet table of 开工报告, an empty one, a damaged one,
// a second "开工一" and a table whose name no file name can hold.
class PrintFixture : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_TRUE(m_out.isValid());
        writeLibrary(QStringLiteral("lib.dbx"),
                     {{1, -1, 2, 1, QStringLiteral("建筑")},
                      {2, 1, 4, 1, QStringLiteral("开工报告"), {}, formSheet(QString()), formSheet(QStringLiteral("范例工程"))},
                      {3, 1, 4, 2, QStringLiteral("竣工报告"), {}, formSheet(QStringLiteral("竣工模板"), 2)},
                      {4, 1, 4, 3, QStringLiteral("坏模板"), {}, QByteArray("!!不是表格!!")}});
        m_path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("lib.dbx"),
                              {{1, QStringLiteral("开工一"), 2, QStringLiteral("2024-03-05"), formSheet(QStringLiteral("城东住宅楼"))},
                               {2, QStringLiteral("开工二"), 2, QStringLiteral("2024-03-10"), formSheet(QStringLiteral("城西办公楼"), 2)},
                               {3, QStringLiteral("空表"), 2, QStringLiteral("2024-03-12"), {}, 0, true},
                               {4, QStringLiteral("坏表"), 3, QStringLiteral("2024-04-02"), QByteArray("!!不是表格!!")},
                               {5, QStringLiteral("开工一"), 3, QStringLiteral("2024-04-05"), formSheet(QStringLiteral("同名第二"))},
                               {6, QStringLiteral("a/b:c*"), 3, QStringLiteral("2024-04-06"), formSheet(QStringLiteral("怪名"))}});
        printPreviews() = 0;
    }

    QString out(const QString &name) const { return m_out.filePath(name); }
    QTreeWidget *tree() const
    {
        return m_editor->ViewMode() == TEditorBase::SequenceView ? m_editor->tlRealView : m_editor->tvMoban;
    }
    void setView(int mode)
    {
        m_editor->SetViewMode(mode);
        m_editor->RefreshView();
    }
    void select(int kind, int id)
    {
        QTreeWidgetItem *node = findNode(tree(), kind, id);
        ASSERT_TRUE(node) << kind << ":" << id;
        m_editor->SelectNode(node);
    }
    void selectMonth(const QString &text)
    {
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            if (NodeKind(*it) == nkMonth && (*it)->text(0) == text) {
                m_editor->SelectNode(*it);
                return;
            }
        }
        FAIL() << "no month " << text.toStdString();
    }
    TCell *pen() const { return m_editor->SheetPane()->CellForMoban(); }

    QString m_path;
    QTemporaryDir m_out;
};
