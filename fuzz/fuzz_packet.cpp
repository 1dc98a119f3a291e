// Packets and deltas arrive from the support libraries and, through them, from files on disk:
// any byte string must either parse or be refused, and whatever parses must write back into
// something that parses to the same bytes again.
#include "ClientTable.h"
#include "DataPacket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    if (const auto packet = Packet::DataPacket::fromCbor(bytes, &error)) {
        const QByteArray written = packet->toCbor();
        const auto again = Packet::DataPacket::fromCbor(written);
        if (!again || again->toCbor() != written || again->fields != packet->fields
            || again->rows.size() != packet->rows.size())
            std::abort();
        // The host loads what it is given; an index and a delta over any packet must hold up.
        ClientTable table(*again);
        QStringList names;
        for (const auto &f : again->fields)
            names.append(f.name);
        table.setIndexFieldNames(names.join(QLatin1Char(';')));
        (void)table.view();
        if (table.rowCount() > 0 && !again->fields.isEmpty())
            table.setValue(0, again->fields.first().name, QVariant());
        if (table.rowCount() > 1)
            table.removeRow(1);
        const Packet::Delta delta = table.delta();
        if (!Packet::Delta::fromCbor(delta.toCbor()))
            std::abort();
    }
    if (const auto delta = Packet::Delta::fromCbor(bytes, &error)) {
        const QByteArray written = delta->toCbor();
        const auto again = Packet::Delta::fromCbor(written);
        if (!again || again->toCbor() != written || again->changes.size() != delta->changes.size())
            std::abort();
        const QList<Packet::Field> schema = {
            {QStringLiteral("ID"), Packet::FieldType::Int, 0, true, false},
            {QStringLiteral("Name"), Packet::FieldType::Text, 255, false, false},
            {QStringLiteral("Data"), Packet::FieldType::Blob, 0, false, false},
        };
        (void)again->checkAgainst(schema, &error);
    }
    return 0;
}
