#pragma once
// The template library an editor shows, read once from its file through the template store and
// kept as the client table the Parts call `cdsMoban` (index "P_ItemID; iPartIndex") plus the
// records the views are built from. Widget-free: read on a worker thread while the project loads.
#include "ClientTable.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// One record of the library, in index order.
struct TLibraryRecord {
    int Row = -1;       // row of the client table
    int ItemId = 0;
    int ParentId = 0;   // P_ItemID
    int TypeId = 0;     // the node kind: 2 category, 3 attached table, 4 template
    QString Name;
    QString SpellingCode;
};

// The sheets a template record carries. Found is false when no record has the item id; the texts
// are then empty (a blank sheet).
struct TTemplateSheets {
    bool Found = false;
    QByteArray FileObj;    // the template's workbook (sheet text)
    QByteArray FileObjX;   // its example; empty when it has none
    int XType = 0;         // format selector of both
    QString Name;          // the record's name
};

// Why the sheets of a template are neither shown nor made into a new table: their format (an
// XType other than 0) is one the program cannot read. Empty for a readable format.
QString TemplateFormatRefusal(const TTemplateSheets &sheets);

class TemplateLibrary
{
public:
    TemplateLibrary() = default;
    // Reads `path` with GetPatternkitDat. A library that cannot be read is empty and says why in
    // error().
    static TemplateLibrary read(const QString &path);
    static TemplateLibrary fromPacket(const Packet::DataPacket &packet);

    bool isEmpty() const { return m_table.fields().isEmpty(); }
    QString error() const { return m_error; }
    const ClientTable &table() const { return m_table; }
    // Every record in index order.
    const QList<TLibraryRecord> &records() const { return m_records; }
    // The records under `parentId`, as indexes into records(), in index order.
    QList<int> children(int parentId) const { return m_childrenOf.value(parentId); }
    // The first record with this item id; null when there is none.
    const TLibraryRecord *record(int itemId) const;
    TTemplateSheets sheets(int itemId) const;

private:
    ClientTable m_table;
    QList<TLibraryRecord> m_records;
    QHash<int, QList<int>> m_childrenOf;
    QHash<int, int> m_recordOfItem;
    QString m_error;
};
