#pragma once
// Automatic identification of variable cells. Forms label their fields: a locked cell holds a
// label such as "工程名称：" and the cell to its right (near the bottom of a sheet also the cell
// below it) takes the value. The scan looks every label up in "AutoIdent.ini" (section
// [名称变量]: variable name = further labels, comma separated) and proposes the value cells;
// the accepted proposals become variable cells.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TCell;

// One proposal.
struct TAIdent {
    QString Address;        // the value cell as formulas write it ("B7", "AA3")
    int Col = 0;            // the value cell by number: what applying it uses
    int Row = 0;
    QString ValueText;      // the value cell's text, trimmed
    bool Accepted = true;
    QString VarName;        // the variable found; the review may change it
    int Sheet = 0;          // 0-based
    QString LabelText;      // the label cell's text, trimmed
};

// The proposals of one scan; owns them.
class TAIdentList
{
public:
    TAIdent &Add();
    int Count() const { return int(m_items.size()); }
    TAIdent &Items(int i) { return *m_items.at(size_t(i)); }
    const TAIdent &Items(int i) const { return *m_items.at(size_t(i)); }
    void Delete(int i);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TAIdent>> m_items;
};

class TAutoIdentManage
{
public:
    struct Entry {
        QString key;    // the variable name
        QString value;  // further labels, comma separated; may be empty
    };

    // Reads [名称变量] of `iniPath` (GBK). A missing file gives no entries and no error; a file
    // that cannot be read or is no text gives no entries and LoadError() says why.
    explicit TAutoIdentManage(const QString &iniPath);
    // The entries of [名称变量] from INI text, in file order.
    explicit TAutoIdentManage(const QList<Entry> &entries) : m_entries(entries) {}

    QString FileName() const { return m_path; }
    QString LoadError() const { return m_error; }
    const QList<Entry> &Entries() const { return m_entries; }

    // The label, normalised, against every line in file order; the first line whose key or one
    // of its further labels equals it gives its key.
    bool MatchNameVariable(const QString &label, QString &name) const;
    // The keys in file order.
    void GetNameVariables(QStringList &names) const;

    // Scans every sheet of the workbook and appends proposals; true when one was added. Each
    // variable is proposed once, for its first value cell in the order sheet, row, column. The
    // current sheet is the same afterwards.
    bool FindIdents(TCell *cell, TAIdentList &list) const;
    // The label cell for (col, row) of the current sheet: the top-left cell of its merged range
    // or the cell itself; true when that cell is locked.
    static bool IsLabelCell(const TCell *cell, int col, int row, int &labelCol, int &labelRow);
    // Normalises a label as MatchNameVariable compares it.
    static QString NormalizeLabel(const QString &label);

private:
    QString m_path;
    QString m_error;
    QList<Entry> m_entries;
};

// The manager for this designer call, created on first use from the program folder's
// "AutoIdent.ini".
TAutoIdentManage &AutoIdentManager();
// Drops it, so the next call reads the file again (the library's lifetime in the main program
// is one call, but a library that is never unloaded would otherwise keep the first reading).
void ReleaseAutoIdentManager();

// Turns the accepted proposals with a name into variable cells; true when one was applied.
bool ApplyIdents(TCell *cell, const TAIdentList &list);
