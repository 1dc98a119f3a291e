// Formulas in the workbook as the designer and the editor use them through TCell: values that
// follow every change, references that follow moving rows, columns and sheets, undo, copies,
// the workbook bytes and the Excel export.
#include "CellView.h"
#include "TCell.h"
#include "WorkbookFormulas.h"

#include "support/PythonTools.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// B2..B4 amounts, B5 their total, C5 the total doubled.
void fillTotals(TCell &c)
{
    // Arguments run column, row, sheet. B2 and B3 go in as text and B4 as a number, so the 60
    // checked later shows Sum reads both kinds; C5 leaves out the leading '=', which is optional.
    c.SetCellText(2, 2, 0, QStringLiteral("10"));
    c.SetCellText(2, 3, 0, QStringLiteral("20"));
    c.SetCellDouble(2, 4, 0, 30);
    ASSERT_EQ(c.SetFormula(2, 5, 0, QStringLiteral("=Sum(B2:B4)")), 1);
    ASSERT_EQ(c.SetFormula(3, 5, 0, QStringLiteral("B5*2")), 1);
}

TEST(WorkbookFormulas, ValuesFollowEveryChange)
{
    TCell c;
    fillTotals(c);
    EXPECT_EQ(c.GetCellText(2, 5, 0), u"60");
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"120");
    EXPECT_EQ(c.GetCellDouble(3, 5, 0), 120.0);
    // GetFormula hands the formula back without its leading '='.
    EXPECT_EQ(c.GetFormula(2, 5, 0), u"Sum(B2:B4)");

    // B3 becomes 25: B5 = 10+25+30 = 65, so C5 = 130, two levels of dependency updated at once.
    c.SetCellText(2, 3, 0, QStringLiteral("25"));
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"130");
    // Clearing B2 leaves it empty, which Sum counts as nothing: 25+30 = 55.
    c.ClearCell(2, 2, 0, ClearAll);
    EXPECT_EQ(c.GetCellText(2, 5, 0), u"55");

    // A formula that cannot be read is refused, and the cell keeps what it had.
    EXPECT_EQ(c.SetFormula(2, 5, 0, QStringLiteral("=Sum(B2:B4")), 0);
    // An unknown function name is refused like a syntax error, and neither failed attempt may
    // disturb the stored formula checked next.
    EXPECT_EQ(c.SetFormula(2, 5, 0, QStringLiteral("=Nosuch(1)")), 0);
    EXPECT_EQ(c.GetFormula(2, 5, 0), u"Sum(B2:B4)");
    // Column 0 and sheet 7 lie outside the workbook, so both are refused with 0.
    EXPECT_EQ(c.SetFormula(0, 5, 0, QStringLiteral("=1")), 0);
    EXPECT_EQ(c.SetFormula(2, 5, 7, QStringLiteral("=1")), 0);

    // Inside a bulk bracket the values come when it closes, or when asked for.
    c.CellOp161(0);
    // B4 becomes 5 while the bracket is open, so B5 still shows 55 until recalculate() gives
    // 0+25+5 = 30; after B4 = 6, CellOp161(1) alone brings 31.
    c.SetCellText(2, 4, 0, QStringLiteral("5"));
    EXPECT_EQ(c.GetCellText(2, 5, 0), u"55");
    c.workbook()->recalculate();
    EXPECT_EQ(c.GetCellText(2, 5, 0), u"30");
    c.SetCellText(2, 4, 0, QStringLiteral("6"));
    c.CellOp161(1);
    EXPECT_EQ(c.GetCellText(2, 5, 0), u"31");
    // Computing a value is no edit.
    c.SetModified(0);
    // CalculateAll must leave the modified flag as SetModified(0) cleared it.
    c.CalculateAll();
    EXPECT_EQ(c.IsModified(), 0);
    // Column 28 is AB (26 is Z, 27 AA); column 0 has no address and yields an empty string.
    EXPECT_EQ(c.GetCellAddress(28, 7), u"AB7");
    EXPECT_EQ(c.GetCellAddress(0, 7), QString());
}

TEST(WorkbookFormulas, UndoAndRedoBringValuesBack)
{
    TCell c;
    fillTotals(c);
    c.SetCellText(2, 2, 0, QStringLiteral("100"));
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"300");
    // Undo and Redo of a plain value edit recompute the dependent C5 too: B5 = 100+20+30 = 150
    // gives 300, and undoing brings back 120.
    c.Undo();
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"120");
    c.Redo();
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"300");
    // B5 = B2 = 100, so C5 = 200; undoing the formula edit restores both the Sum text and the 300.
    ASSERT_EQ(c.SetFormula(2, 5, 0, QStringLiteral("=B2")), 1);
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"200");
    c.Undo();
    EXPECT_EQ(c.GetFormula(2, 5, 0), u"Sum(B2:B4)");
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"300");
    // Structure changes are undone with the formulas they rewrote.
    ASSERT_TRUE(c.InsertRows(3, 2, 0));
    EXPECT_EQ(c.GetFormula(2, 7, 0), u"Sum(B2:B6)");
    // A single Undo reverts the insertion and the rewritten formula together, putting Sum back at
    // B5.
    c.Undo();
    EXPECT_EQ(c.GetFormula(2, 5, 0), u"Sum(B2:B4)");
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"300");
}

TEST(WorkbookFormulas, ReferencesFollowRowsColumnsAndSheets)
{
    TCell c;
    // One new sheet at index 1; its A1 adds Sheet1's total and first amount: 60+10 = 70.
    ASSERT_TRUE(c.InsertSheet(1, 1));
    fillTotals(c);
    ASSERT_EQ(c.SetFormula(1, 1, 1, QStringLiteral("=Sheet1!B5+Sheet1!B2")), 1);
    EXPECT_EQ(c.GetCellText(1, 1, 1), u"70");

    // One row at row 3 moves B5 to B6 and C5 to C6 and stretches the range; the cross-sheet
    // reference to B5 follows as well, while B2 above the insertion stays.
    ASSERT_TRUE(c.InsertRows(3, 1, 0));             // inside the block: the total widens
    EXPECT_EQ(c.GetFormula(2, 6, 0), u"Sum(B2:B5)");
    EXPECT_EQ(c.GetFormula(3, 6, 0), u"B6*2");
    EXPECT_EQ(c.GetFormula(1, 1, 1), u"Sheet1!B6+Sheet1!B2");
    // The new, empty B3 gets 1: 10+1+20+30 = 61, doubled 122.
    c.SetCellText(2, 3, 0, QStringLiteral("1"));
    EXPECT_EQ(c.GetCellText(3, 6, 0), u"122");

    // Removing row 2 shrinks B2:B5 to B2:B4 and moves B6 to B5; the reference to the deleted B2
    // becomes #REF!, and the formula holding it evaluates to #REF!. Total: 1+20+30 = 51.
    ASSERT_TRUE(c.RemoveRows(2, 1, 0));             // the first amount goes
    EXPECT_EQ(c.GetFormula(2, 5, 0), u"Sum(B2:B4)");
    EXPECT_EQ(c.GetFormula(1, 1, 1), u"Sheet1!B5+#REF!");
    EXPECT_EQ(c.GetCellText(1, 1, 1), u"#REF!");
    EXPECT_EQ(c.GetCellText(2, 5, 0), u"51");

    // A column inserted at column 1 shifts B to C and C to D, so the doubled total now sits in D5:
    // 51*2 = 102.
    ASSERT_TRUE(c.InsertCols(1, 1, 0));
    EXPECT_EQ(c.GetFormula(3, 5, 0), u"Sum(C2:C4)");
    EXPECT_EQ(c.GetCellText(4, 5, 0), u"102");

    // A label containing a space is written quoted in references, and the other sheet's formula is
    // rewritten to the new name.
    ASSERT_TRUE(c.SetSheetLabel(0, QStringLiteral("本 期")));
    EXPECT_EQ(c.GetFormula(1, 1, 1), u"'本 期'!C5+#REF!");
    ASSERT_EQ(c.SetFormula(2, 1, 1, QStringLiteral("='本 期'!C5")), 1);
    EXPECT_EQ(c.GetCellText(2, 1, 1), u"51");
    // Sheets are named, so one inserted before them changes nothing.
    ASSERT_TRUE(c.InsertSheet(0, 1));
    // The sheet holding the formula moves from index 1 to 2 and still reads 51.
    EXPECT_EQ(c.GetCellText(2, 1, 2), u"51");
    // The renamed sheet, now at index 1, is dropped, so the reference turns into #REF! and the
    // formula's own sheet slides back to index 1.
    ASSERT_TRUE(c.DropSheets(1, 1));
    EXPECT_EQ(c.GetFormula(2, 1, 1), u"#REF!");
    EXPECT_EQ(c.GetCellText(2, 1, 1), u"#REF!");
}

TEST(WorkbookFormulas, SheetsPutInANewOrderKeepTheirFormulas)
{
    TCell c;
    // Two sheets inserted at index 1 make three; Sheet3's offset formula, with -1 as its last
    // argument, reads A1 of the sheet before it, which is 5.
    ASSERT_TRUE(c.InsertSheet(1, 2));
    c.SetCellText(1, 1, 1, QStringLiteral("5"));
    ASSERT_EQ(c.SetFormula(1, 1, 0, QStringLiteral("=Sheet2!A1*2")), 1);
    ASSERT_EQ(c.SetFormula(1, 1, 2, QStringLiteral("=OffsetCell(CurCell(),0,0,-1)")), 1);
    // Each entry gives the old index for its new position, so the order becomes Sheet3, Sheet1,
    // Sheet2; Sheet1's formula, now at index 1, still names Sheet2 and gives 10.
    ASSERT_TRUE(c.workbook()->reorderSheets({2, 0, 1}));
    EXPECT_EQ(c.GetSheetLabel(0), u"Sheet3");
    EXPECT_EQ(c.GetFormula(1, 1, 1), u"Sheet2!A1*2");
    EXPECT_EQ(c.GetCellText(1, 1, 1), u"10");
    EXPECT_EQ(c.GetCellText(1, 1, 0), u"#REF!");      // no sheet before the first any more
    // Undo restores the old order, and Sheet3's offset formula again reads 5 from the sheet before
    // it.
    c.Undo();
    EXPECT_EQ(c.GetCellText(1, 1, 2), u"5");
}

TEST(WorkbookFormulas, ATypedFormulaThatCannotBeReadStaysAsText)
{
    TCell c;
    CellView *view = c.view();
    c.resize(400, 300);
    c.show();
    // Both texts are committed to A1 in turn: the first is a well-formed formula, the second lacks
    // its ')' and must be kept as typed, replacing the earlier formula.
    for (const char16_t *typed : {u"=Sum(B2:B4)", u"=Sum(B2:B4"}) {
        c.MoveToCell(1, 1);
        const QString text = QString::fromUtf16(typed);
        ASSERT_TRUE(view->beginEdit(&text));
        view->commitEdit();
        const bool formula = !c.GetFormula(1, 1, 0).isEmpty();
        // Whether a formula was stored is predicted from the closing ')', and either '=' plus the
        // stored formula or the plain text must equal what was typed.
        EXPECT_EQ(formula, text.endsWith(u')')) << text.toStdString();
        EXPECT_EQ(formula ? u'=' + c.GetFormula(1, 1, 0) : c.GetCellText(1, 1, 0), text);
    }
}

TEST(WorkbookFormulas, CopiesShiftAndCutsKeepTheirCells)
{
    TCell c;
    fillTotals(c);
    c.SetCellText(3, 2, 0, QStringLiteral("1"));
    c.SetCellText(3, 3, 0, QStringLiteral("2"));
    // Pasting B5 one column to the right shifts its range to C2:C4, which sums C2 = 1 and C3 = 2
    // to 3.
    ASSERT_TRUE(c.CopyRange(2, 5, 2, 5));
    ASSERT_TRUE(c.Paste(3, 5, 0, 1, 1));
    EXPECT_EQ(c.GetFormula(3, 5, 0), u"Sum(C2:C4)");
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"3");
    // D6 is two columns and one row from the copied B5, so the range shifts to D3:D5.
    ASSERT_TRUE(c.Paste(4, 6, 2, 1, 1));            // formulas only
    EXPECT_EQ(c.GetFormula(4, 6, 0), u"Sum(D3:D5)");
    // Unlike a copy, a cut of C5 pasted at E9 keeps its references on the original cells, so it
    // still sums C2:C4 to 3.
    ASSERT_TRUE(c.CutRange(3, 5, 3, 5));
    ASSERT_TRUE(c.Paste(5, 9, 0, 1, 1));
    EXPECT_EQ(c.GetFormula(5, 9, 0), u"Sum(C2:C4)");
    EXPECT_EQ(c.GetCellText(5, 9, 0), u"3");
}

TEST(WorkbookFormulas, BytesKeepFormulasAndLoadedOnesCompute)
{
    TCell c;
    fillTotals(c);
    // D1 divides by zero, and that error value must survive the save and load.
    ASSERT_EQ(c.SetFormula(4, 1, 0, QStringLiteral("=1/0")), 1);
    QByteArray bytes;
    ASSERT_GT(c.SaveToBuffer(bytes), 0);

    TCell d;
    // A freshly loaded workbook shows computed values and is not marked modified.
    ASSERT_TRUE(d.LoadFromBuffer(bytes));
    EXPECT_EQ(d.GetFormula(3, 5, 0), u"B5*2");
    EXPECT_EQ(d.GetCellText(3, 5, 0), u"120");
    EXPECT_EQ(d.GetCellText(4, 1, 0), u"#DIV/0!");
    EXPECT_EQ(d.IsModified(), 0);
    // B2 = 0 in the loaded copy: 0+20+30 = 50, doubled 100, so loaded formulas still recompute
    // rather than holding fixed values.
    d.SetCellText(2, 2, 0, QStringLiteral("0"));
    EXPECT_EQ(d.GetCellText(3, 5, 0), u"100");

    // The engine lists a single problem, located in column 4, which is the division in D1.
    const auto problems = d.workbook()->formulas().engine().problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].col, 4);
}

TEST(WorkbookFormulas, DisplayAndColourFormulasShowOverTheirCells)
{
    TCell c;
    fillTotals(c);
    Workbook *book = c.workbook();
    // The numbers run first column, first row, last column, last row: the display rule covers
    // B2:B5, the colour rule B2:C5.
    FormulaRule display{FormulaRule::Display, 2, 2, 2, 5, QStringLiteral("Round(CurCell(),1)&\"元\"")};
    FormulaRule colour{FormulaRule::Color, 2, 2, 3, 5, QStringLiteral("If(B2>15,RGB(255,0,0),\"\")")};
    ASSERT_TRUE(book->setFormulaRule(0, display));
    ASSERT_TRUE(book->setFormulaRule(0, colour));
    // An unreadable formula is refused, and so is a range whose first column, 3, lies right of its
    // last, 2.
    EXPECT_FALSE(book->setFormulaRule(0, {FormulaRule::Color, 2, 2, 3, 5, QStringLiteral("If(")}));
    EXPECT_FALSE(book->setFormulaRule(0, {FormulaRule::Color, 3, 2, 2, 5, QStringLiteral("1")}));
    // ruleLook evaluates the rules covering one cell of the given sheet; the test reads its text,
    // hasText, color and hasColor.
    auto look = [&](int col, int row) { return book->formulas().ruleLook(book->sheet(0), col, row); };
    // CurCell() is the cell being shown, so B2 displays Round(10,1) followed by the suffix.
    EXPECT_EQ(look(2, 2).text, u"10元");
    EXPECT_EQ(look(2, 5).text, u"60元");       // the total, shown through its own rule cell
    // B2 in the colour rule is relative to the rule's first cell: at B2 it reads 10, not above 15,
    // while at B3 it reads 20 and gives red.
    EXPECT_FALSE(look(2, 2).hasColor);
    EXPECT_TRUE(look(2, 3).hasColor);
    EXPECT_EQ(look(2, 3).color, qRgb(255, 0, 0));
    // C5 lies only inside the colour rule, so no display text is produced for it.
    EXPECT_FALSE(look(3, 5).hasText);
    // The cell keeps its own content; a change shows at once.
    EXPECT_EQ(c.GetCellText(2, 2, 0), u"10");
    // After B2 = 16, both the display text and the colour of B2 change with no recalculation call.
    c.SetCellText(2, 2, 0, QStringLiteral("16"));
    EXPECT_EQ(look(2, 2).text, u"16元");
    EXPECT_TRUE(look(2, 2).hasColor);

    // The rules follow inserted rows, and the bytes keep them.
    ASSERT_TRUE(c.InsertRows(1, 2, 0));
    EXPECT_EQ(book->sheet(0).formulaRules[1].row1, 4);
    EXPECT_EQ(book->sheet(0).formulaRules[1].formula, u"If(B4>15,RGB(255,0,0),\"\")");
    EXPECT_EQ(look(2, 5).text, u"20元");
    QByteArray bytes;
    ASSERT_GT(c.SaveToBuffer(bytes), 0);
    TCell d;
    ASSERT_TRUE(d.LoadFromBuffer(bytes));
    // The loaded rules equal the originals field for field, and the old total, now at B7, reads
    // 16+20+30 = 66 in the copy.
    EXPECT_EQ(d.workbook()->sheet(0).formulaRules, book->sheet(0).formulaRules);
    EXPECT_EQ(d.workbook()->formulas().ruleLook(d.workbook()->sheet(0), 2, 7).text, u"66元");
    // Three undos step back through the insertion, the edit to 16 and the setting of the colour
    // rule, leaving only the display rule.
    c.Undo();   // the rows
    c.Undo();   // the 16
    c.Undo();   // the colour formula
    EXPECT_EQ(book->sheet(0).formulaRules.size(), 1);

    // Painted: the colour formula's red is on the screen.
    d.view();
    d.resize(900, 600);
    d.show();
    // In the loaded copy B4 to B7 hold 16, 20, 30 and 66, all above 15, so the colour rule paints
    // them red once shown.
    d.SetScale(0, 2.0);
    const QImage shot = d.grab().toImage();
    int red = 0;
    // Pixels with strong red and weak green and blue are counted; more than 10 shows the rule's
    // red reached the painted image.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            red += qRed(shot.pixel(x, y)) > 200 && qGreen(shot.pixel(x, y)) < 80 && qBlue(shot.pixel(x, y)) < 80;
    EXPECT_GT(red, 10);
}

TEST(WorkbookFormulas, ExcelExportCarriesFormulasAndValues)
{
    const QString python = sample::pythonWithOpenpyxl();
    // Without a Python that has openpyxl the file cannot be read back, so the test is skipped.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl reads the file back";
    TCell c;
    ASSERT_TRUE(c.InsertSheet(1, 1));
    ASSERT_TRUE(c.SetSheetLabel(1, QStringLiteral("第2页")));
    fillTotals(c);
    // The sheet offset -1 reads B5 of the sheet before; the +1 two lines below points past the
    // last sheet.
    ASSERT_EQ(c.SetFormula(2, 5, 1, QStringLiteral("=OffsetCell(CurCell(), 0, 0, -1)")), 1);
    ASSERT_EQ(c.SetFormula(2, 6, 1, QStringLiteral("=Round(Sheet1!C5/7, 2)&\"元\"")), 1);
    ASSERT_EQ(c.SetFormula(2, 7, 1, QStringLiteral("=OffsetCell(CurCell(), 0, 0, 1)")), 1);   // no sheet there
    QTemporaryDir dir;
    // Both the sheet label and the file name are non-ASCII, so the export and the path handed to
    // Python must keep them intact.
    const QString file = dir.filePath(QStringLiteral("公式.xlsx"));
    ASSERT_TRUE(c.ExportExcelFile(file));

    // The file is loaded twice, once for formula texts and once with data_only=True for the values
    // stored with them, printing "formula | value" for five cells.
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "f = openpyxl.load_workbook(sys.argv[1])\n"
        "v = openpyxl.load_workbook(sys.argv[1], data_only=True)\n"
        "for s, cell in [(0,'B5'),(0,'C5'),(1,'B5'),(1,'B6'),(1,'B7')]:\n"
        "    print(f.worksheets[s][cell].value, '|', v.worksheets[s][cell].value)\n");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, file});
    // The script gets up to 60 seconds to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
    // On a wrong line count the script's error output is shown with the failure.
    ASSERT_EQ(lines.size(), 5) << p.readAllStandardError().toStdString();
    // Function names come out upper-cased and sheet names quoted; the offset formula becomes a
    // plain reference to 'Sheet1'!B5, and 120/7 rounded to 2 places gives 17.14 with the suffix.
    EXPECT_EQ(lines[0], u"=SUM(B2:B4) | 60");
    EXPECT_EQ(lines[1], u"=B5*2 | 120");
    EXPECT_EQ(lines[2], u"='Sheet1'!B5 | 60");
    EXPECT_EQ(lines[3], u"=ROUND('Sheet1'!C5/7, 2)&\"元\" | 17.14元");
    // The offset past the last sheet is exported as #REF!, with #REF! as its value too.
    EXPECT_EQ(lines[4], u"=#REF! | #REF!");
}

} // namespace
