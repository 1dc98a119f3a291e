/*
 * Reads the first [名称变量] section of a GBK INI file into ordered key/labels entries, then scans a
 * workbook for value cells next to locked label cells. Each label is normalised and looked up
 * against the entries, and each match becomes a TAIdent in a TAIdentList that the caller reviews.
 * ApplyIdents then defines every accepted name on its cell. One manager is kept in g_manager: it
 * is created lazily by AutoIdentManager and dropped by ReleaseAutoIdentManager.
 */
#include "AutoIdentUnit.h"

#include "CellTypes.h"
#include "DelphiText.h"
#include "GbkText.h"
#include "IniFile.h"
#include "ProgramPaths.h"
#include "TCell.h"
#include "VarCells.h"
#include "SystemErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace {

const QString kSection = QStringLiteral("名称变量");
// U+3000, the full-width space.
constexpr QChar kIdeographicSpace(0x3000);

// Blanks of both widths go: forms are typed with either.
QString withoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(kIdeographicSpace);
    return text;
}

// Held in an optional so the manager is built only on first use and can be destroyed and rebuilt
// later.
std::optional<TAutoIdentManage> g_manager;

} // namespace

// ---------------------------------------------------------------------------------------------

TAIdent &TAIdentList::Add()
{
    m_items.push_back(std::make_unique<TAIdent>());
    return *m_items.back();
}

void TAIdentList::Delete(int i)
{
    // Out-of-range indices are ignored.
    if (i >= 0 && i < Count())
        m_items.erase(m_items.begin() + i);
}

// ---------------------------------------------------------------------------------------------

TAutoIdentManage::TAutoIdentManage(const QString &iniPath) : m_path(iniPath)
{
    QFile file(iniPath);
    // A missing file leaves no entries and an empty m_error, which RunAutoIdentVar treats as no
    // failure.
    if (!file.exists())
        return;
    if (!QFileInfo(iniPath).isFile() || !file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("无法读取“%1”：%2").arg(QFileInfo(iniPath).fileName(), SystemErrors::of(file));
        return;
    }
    const QByteArray bytes = file.readAll();
    // A NUL byte marks the file as binary, so nothing is parsed.
    if (bytes.contains('\0')) {
        m_error = QStringLiteral("“%1”不是文本文件。").arg(QFileInfo(iniPath).fileName());
        return;
    }
    // Section names compare case-insensitively. Keys that are empty are dropped, and an entry
    // without a value keeps an empty string.
    for (const IniFile::Section &section : IniFile::parse(Gbk::decode(bytes))) {
        if (section.name.compare(kSection, Qt::CaseInsensitive) != 0)
            continue;
        for (const IniFile::Entry &e : section.entries)
            if (!e.key.isEmpty())
                m_entries.append({e.key, e.hasValue ? e.value : QString()});
        break;      // the first section of that name, as the profile functions read it
    }
}

QString TAutoIdentManage::NormalizeLabel(const QString &label)
{
    // Worked example: " （项目名称）：\r\n" becomes "（项目名称）：" after trimming and blank removal, then
    // "（项目名称）" once the colon goes. The bracket replacement turns it into "(项目名称)", and the outer
    // parentheses are stripped to give "项目名称".
    QString text = withoutBlanks(Delphi::trim(label));
    text.remove(QStringLiteral("："));
    text.remove(QLatin1Char(':'));
    text.replace(QStringLiteral("（"), QStringLiteral("("));
    text.replace(QStringLiteral("）"), QStringLiteral(")"));
    // This runs after full-width brackets are turned half-width, so "负责人（签字）" loses its mark and
    // becomes "负责人".
    for (const char16_t *mark : {u"(签字)", u"(签章)", u"(章)"})
        text.remove(QString::fromUtf16(mark));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    // "(项目名称)" means 项目名称; "()" alone stays (lengths count GBK bytes).
    if (Gbk::encode(text).size() > 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2);
    return text;
}

bool TAutoIdentManage::MatchNameVariable(const QString &label, QString &name) const
{
    if (label.isEmpty())
        return false;
    // Commas around both sides force whole-item matches. ",名称," is not found in ",工程名称,", but it
    // is found in ",工程名,名称,". Keys and values are not normalised, so an item must be written
    // exactly as the normalised label.
    const QString k = QLatin1Char(',') + NormalizeLabel(label) + QLatin1Char(',');
    for (const Entry &e : m_entries) {
        if ((QLatin1Char(',') + e.key + QLatin1Char(',')).contains(k)
            || (!e.value.isEmpty() && (QLatin1Char(',') + e.value + QLatin1Char(',')).contains(k))) {
            // The first matching entry wins, and its key is returned even when the match was on a
            // further label.
            name = e.key;
            return true;
        }
    }
    return false;
}

void TAutoIdentManage::GetNameVariables(QStringList &names) const
{
    names.clear();
    for (const Entry &e : m_entries)
        names << e.key;
}

bool TAutoIdentManage::IsLabelCell(const TCell *cell, int col, int row, int &labelCol, int &labelRow)
{
    // Column 0 has no cell to its left in the scan's 1-based grid.
    if (col <= 0)
        return false;
    int c2 = col, r2 = row;
    labelCol = col;
    labelRow = row;
    // A result of 1 means the cell is merged and the outputs hold the range's top-left. On any
    // other result they are reset to the cell itself.
    if (cell->GetMergeRange(col, row, labelCol, labelRow, c2, r2) != 1) {
        labelCol = col;
        labelRow = row;
    }
    // The lock is read on the current sheet, which is why FindIdents switches sheets while
    // scanning.
    return cell->GetCellInputMode(labelCol, labelRow, cell->GetCurSheet()) == cellctrl::InputLocked;
}

bool TAutoIdentManage::FindIdents(TCell *cell, TAIdentList &list) const
{
    if (!cell)
        return false;
    static const QStringList kSealOrDate = {QStringLiteral("(章)"), QStringLiteral("（章）"), QStringLiteral("(公章)"),
                                            QStringLiteral("（公章）"), QStringLiteral("年月日")};
    QSet<QString> proposed;     // names in upper case: each variable once per scan
    // The list may already hold proposals, so the result counts only new ones.
    const int before = list.Count();
    const int current = cell->GetCurSheet();
    for (int s = 0; s < cell->GetSheetCount(); ++s) {
        // IsLabelCell reads the current sheet, so each sheet is made current in turn and the
        // original is restored at the end.
        cell->SetCurSheet(s);
        const int rows = cell->GetRows(s);
        const int cols = cell->GetCols(s);
        for (int r = 1; r < rows; ++r) {
            for (int c = 1; c < cols; ++c) {
                int c1 = c, r1 = r, c2 = c, r2 = r;
                // Cells covered by a merge, other than its top-left, are skipped, so a merged
                // value cell is proposed once.
                if (cell->GetMergeRange(c, r, c1, r1, c2, r2) == 1 && (c1 != c || r1 != r))
                    continue;
                // A locked cell is a label, never a value; a date cell is left to the date picker.
                if (cell->GetCellInputMode(c, r, s) == cellctrl::InputLocked
                    || cell->GetCellNumType(c, r, s) == cellctrl::NumDate)
                    continue;
                QString t = withoutBlanks(Delphi::trim(cell->GetCellText(c, r, s)));
                t.remove(QLatin1Char('\r'));
                t.remove(QLatin1Char('\n'));
                // Text such as "（章）" or "年月日" marks a stamp or signing-date line, which never
                // holds a variable value.
                bool sealOrDate = false;
                for (const QString &m : kSealOrDate)
                    sealOrDate = sealOrDate || t.contains(m);
                if (sealOrDate)
                    continue;
                int lc = 0, lr = 0;
                bool found = false;
                // On sheets with more than 8 rows, the last five rows (rows 15–19 when rows is 20)
                // also accept a label above, which is tried before the label on the left.
                if (r > 1 && r >= rows - 5 && rows > 8)
                    found = IsLabelCell(cell, c, r - 1, lc, lr) || IsLabelCell(cell, c - 1, r, lc, lr);
                else
                    found = IsLabelCell(cell, c - 1, r, lc, lr);
                if (!found)
                    continue;
                // The label text comes from the resolved top-left of a merged label cell.
                const QString label = cell->GetCellText(lc, lr, s);
                QString name;
                // Names are compared upper-cased, so the first value cell in sheet, row, column
                // order keeps the variable.
                if (!MatchNameVariable(label, name) || proposed.contains(Delphi::upperCase(name)))
                    continue;
                TAIdent &ident = list.Add();
                ident.Sheet = s;
                ident.Col = c;
                ident.Row = r;
                ident.Address = cell->GetCellAddress(c, r);
                ident.ValueText = Delphi::trim(cell->GetCellText(c, r, s));
                ident.LabelText = Delphi::trim(label);
                // Proposals start checked; the review can uncheck them.
                ident.Accepted = true;
                ident.VarName = name;
                proposed.insert(Delphi::upperCase(name));
            }
        }
    }
    cell->SetCurSheet(current);
    return list.Count() > before;
}

// ---------------------------------------------------------------------------------------------

TAutoIdentManage &AutoIdentManager()
{
    // Later calls return the same instance until ReleaseAutoIdentManager runs, even if the file
    // changes.
    if (!g_manager)
        g_manager.emplace(ProgramPaths::programPath(QStringLiteral("AutoIdent.ini")));
    return *g_manager;
}

void ReleaseAutoIdentManager()
{
    // References returned by earlier AutoIdentManager calls become invalid here.
    g_manager.reset();
}

bool ApplyIdents(TCell *cell, const TAIdentList &list)
{
    bool applied = false;
    for (int i = 0; i < list.Count(); ++i) {
        const TAIdent &ident = list.Items(i);
        // Unchecked proposals and those whose name was cleared in the review are skipped.
        if (!ident.Accepted || ident.VarName.isEmpty())
            continue;
        // A sheet that cannot be made current skips that proposal.
        if (ident.Sheet != cell->GetCurSheet() && !cell->SetCurSheet(ident.Sheet))
            continue;
        const int sheet = cell->GetCurSheet();
        // A name standing on another cell moves here, and that cell is left without its marks.
        VarCells::ReleaseName(cell, ident.VarName, ident.Col, ident.Row, sheet);
        // If the name cannot be defined, the cell gets neither variable marks nor a tip.
        if (!cell->DefineName(ident.VarName, ident.Col, ident.Row, sheet))
            continue;
        VarCells::MakeVarCell(cell, ident.Col, ident.Row, sheet);
        // The tip is TipPrefix followed by the variable name.
        cell->SetCellTip(ident.Col, ident.Row, sheet, VarCells::TipPrefix + ident.VarName);
        applied = true;
    }
    return applied;
}
