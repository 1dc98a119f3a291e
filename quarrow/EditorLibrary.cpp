/*
 * Loads a template library from its stored file into a client table, with records looked up by
 * item id and by parent id. read fetches the raw bytes through the pattern store, copies them,
 * frees the store's buffer, decodes the CBOR packet and hands it to fromPacket. Any failure leaves
 * an empty library that carries an error text. sheets reads a template's workbook, example and
 * format from its table row.
 */
#include "EditorLibrary.h"

#include "Patternbook.h"

TemplateLibrary TemplateLibrary::read(const QString &path)
{
    unsigned char *bytes = nullptr;
    size_t size = 0;
    const int state = GetPatternkitDat(path.toUtf8().constData(), &bytes, &size);
    QByteArray packetBytes;
    // Bytes are kept only on state 0, and are copied so the store's buffer can be released right
    // after.
    if (state == 0 && bytes)
        packetBytes = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    // The buffer is freed whenever one came back, even when the state reports failure.
    if (bytes)
        PatternbookFree(bytes);
    TemplateLibrary library;
    if (packetBytes.isEmpty()) {
        // State 1 gets its own message; every other failure, including empty content, gets the
        // general one.
        library.m_error = state == 1 ? QStringLiteral("文件不存在") : QStringLiteral("模板库无法读取");
        return library;
    }
    QString reason;
    const std::optional<Packet::DataPacket> packet = Packet::DataPacket::fromCbor(packetBytes, &reason);
    if (!packet) {
        library.m_error = reason;
        return library;
    }
    return fromPacket(*packet);
}

TemplateLibrary TemplateLibrary::fromPacket(const Packet::DataPacket &packet)
{
    TemplateLibrary library;
    ClientTable &table = library.m_table;
    table.load(packet);
    // The index is set before view(), so rows arrive ordered by parent, then part index, and each
    // child list keeps that order.
    table.setIndexFieldNames(QStringLiteral("P_ItemID; iPartIndex"));
    const int fItem = table.fieldIndex(QStringLiteral("ItemID"));
    const int fParent = table.fieldIndex(QStringLiteral("P_ItemID"));
    const int fType = table.fieldIndex(QStringLiteral("TypeID"));
    const int fName = table.fieldIndex(QStringLiteral("Name"));
    const int fSpelling = table.fieldIndex(QStringLiteral("SpellingCode"));
    const QList<int> rows = table.view();
    library.m_records.reserve(rows.size());
    for (int row : rows) {
        TLibraryRecord rec;
        rec.Row = row;
        rec.ItemId = table.value(row, fItem).toInt();
        rec.ParentId = table.value(row, fParent).toInt();
        rec.TypeId = table.value(row, fType).toInt();
        rec.Name = table.value(row, fName).toString();
        rec.SpellingCode = table.value(row, fSpelling).toString();
        const int index = int(library.m_records.size());
        library.m_records.append(rec);
        library.m_childrenOf[rec.ParentId].append(index);
        // With duplicate item ids the first record in index order wins.
        if (!library.m_recordOfItem.contains(rec.ItemId))
            library.m_recordOfItem.insert(rec.ItemId, index);
    }
    return library;
}

const TLibraryRecord *TemplateLibrary::record(int itemId) const
{
    const auto it = m_recordOfItem.constFind(itemId);
    return it == m_recordOfItem.constEnd() ? nullptr : &m_records[*it];
}

TTemplateSheets TemplateLibrary::sheets(int itemId) const
{
    TTemplateSheets result;
    const TLibraryRecord *rec = record(itemId);
    if (!rec)
        return result;
    result.Found = true;
    result.FileObj = m_table.value(rec->Row, QStringLiteral("FileObj")).toByteArray();
    result.FileObjX = m_table.value(rec->Row, QStringLiteral("FileObjX")).toByteArray();
    result.XType = m_table.value(rec->Row, QStringLiteral("XType")).toInt();
    result.Name = rec->Name;
    return result;
}

QString TemplateFormatRefusal(const TTemplateSheets &sheets)
{
    // A missing record or an XType of 0 gives an empty string, meaning no refusal.
    if (!sheets.Found || sheets.XType == 0)
        return {};
    return QStringLiteral("模板“%1”的表格格式（%2）本程序不能读取，不能显示，也不能用它新建表格。")
        .arg(sheets.Name)
        .arg(sheets.XType);
}
