/*
 * Keeps the seal store's rows in a ClientTable read from GetStampery as a CBOR data packet and
 * indexed by SortX, while m_ids holds each grid row's ID in that order. Grid rows reach table
 * records only through their ID, so the grid order and the table stay tied by key, not by
 * position. Each command edits the table and then calls SendSealDelta, which sends the change log
 * through UpdStampery and merges it. A refusal is counted, reported and followed by a fresh load,
 * so callers find their row again by ID afterwards.
 */
#include "SealList.h"

#include "DelphiText.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "RowCommands.h"
#include "Stampery.h"

#include <QBuffer>
#include <QImageReader>

namespace {

const QString kCaption = QStringLiteral("提示");

// Maps a grid column to its table field; nullptr for ColumnCount or any other value, which text
// and EndEdit treat as no field.
const char *fieldOf(int column)
{
    switch (column) {
    case SealList::NameColumn: return "Name";
    case SealList::UnitColumn: return "SubordinateUnit";
    case SealList::DescColumn: return "Desc";
    case SealList::IdColumn: return "ID";
    case SealList::SortColumn: return "SortX";
    default: return nullptr;
    }
}

QString valueText(const QVariant &v)
{
    return v.isValid() ? v.toString() : QString();
}

void inform(QWidget *parent, const QString &text)
{
    Messages::ask(parent, text, kCaption, Messages::Icon::Information, Messages::Ok);
}

// Empty bytes are refused without a reader; otherwise this asks only whether Qt has a reader for
// the data's format, which is not a full decode.
bool isPicture(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}

QString databaseName()
{
    return ProgramPaths::programPath(QStringLiteral("系统数据\\SystemData.db"));
}

} // namespace

bool SealList::load()
{
    // Cleared first, so a failed read leaves both the table and the ID list empty.
    m_ds.clear();
    m_ids.clear();
    unsigned char *data = nullptr;
    size_t size = 0;
    const int status = GetStampery(&data, &size);
    std::optional<Packet::DataPacket> packet;
    // A packet is parsed only when the status is 0 and a buffer came back; the buffer goes to
    // StamperyFree whether or not it parsed.
    if (status == 0 && data)
        packet = Packet::DataPacket::fromCbor(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    StamperyFree(data);
    if (!packet) {
        inform(m_parent, QStringLiteral("无法读取印章库“%1”。").arg(databaseName()));
        return false;
    }
    m_ds.load(*packet);
    m_ds.setIndexFieldNames(QStringLiteral("SortX"));
    // view() follows the SortX index, so m_ids ends up in display order.
    for (int r : m_ds.view())
        m_ids.append(m_ds.value(r, QStringLiteral("ID")).toLongLong());
    return true;
}

int SealList::recordOf(int row) const
{
    // An out-of-range row gives -1 without a lookup; otherwise the record is found by its ID, not
    // by its position.
    if (row < 0 || row >= m_ids.size())
        return -1;
    return m_ds.locate({{QStringLiteral("ID"), m_ids.at(row)}});
}

QString SealList::text(int row, int column) const
{
    const char *field = fieldOf(column);
    const int r = recordOf(row);
    return field && r >= 0 ? valueText(m_ds.value(r, QString::fromLatin1(field))) : QString();
}

QByteArray SealList::picture(int row) const
{
    const int r = recordOf(row);
    return r >= 0 ? m_ds.value(r, QStringLiteral("MarkingFile")).toByteArray() : QByteArray();
}

SealRecord SealList::record(int row) const
{
    SealRecord seal;
    const int r = recordOf(row);
    if (r < 0)
        return seal;
    seal.id = m_ids.at(row);
    seal.name = valueText(m_ds.value(r, QStringLiteral("Name")));
    seal.picture = m_ds.value(r, QStringLiteral("MarkingFile")).toByteArray();
    seal.extension = valueText(m_ds.value(r, QStringLiteral("MoreX")));
    return seal;
}

bool SealList::IsSealNameUsed(const QString &name, int exceptRow) const
{
    // Both sides go through Delphi::upperCase; exceptRow lets a row keep its own name when it is
    // edited, and -1 checks every row.
    const QString upper = Delphi::upperCase(name);
    for (int row = 0; row < m_ids.size(); ++row) {
        if (row != exceptRow && Delphi::upperCase(text(row, NameColumn)) == upper)
            return true;
    }
    return false;
}

QString SealList::NewSealName() const
{
    // With 印章1 and 印章3 taken, n = 1 is used and n = 2 is free, so 印章2 is returned; the loop ends
    // because there are only finitely many rows.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("印章%1").arg(n);
        if (!IsSealNameUsed(name, -1))
            return name;
    }
}

// Sends what changed since the last send; a refusal is reported and the list read again.
bool SealList::SendSealDelta()
{
    // Nothing changed: true, and the store is not called.
    if (!m_ds.hasChanges())
        return true;
    const QByteArray delta = m_ds.delta().toCbor();
    const int failed = UpdStampery(reinterpret_cast<const unsigned char *>(delta.constData()), size_t(delta.size()));
    // Merged whatever the outcome, so the same changes are not sent again; after a refusal the
    // list is read again anyway.
    m_ds.mergeChangeLog();
    if (failed == 0)
        return true;
    reportFailure(failed);
    return false;
}

void SealList::reportFailure(int failed)
{
    // A positive result is the number of refused changes; any negative value counts as one and
    // gets the message without a number.
    m_failed += failed > 0 ? failed : 1;
    if (failed > 0)
        inform(m_parent, QStringLiteral("印章库未能保存%1项修改，列表已按印章库重新读取。").arg(failed));
    else
        inform(m_parent, QStringLiteral("印章库未能保存修改，列表已按印章库重新读取。"));
    // Replaces both m_ids and the table, so row numbers held by callers may now be stale; they
    // find their row again through rowOfId.
    load();
}

int SealList::AddSeal()
{
    // A list that could not be read has no fields to add to: read it again first.
    if (m_ds.fields().isEmpty() && !load())
        return -1;
    const QString name = NewSealName();
    const int key = getNextKey();
    // The sort value is asked for only when a key came back; if either is negative, the message is
    // shown and no row is added.
    const int sort = key < 0 ? -1 : getNewSort();
    if (key < 0 || sort < 0) {
        inform(m_parent, QStringLiteral("无法读取印章库“%1”。").arg(databaseName()));
        return -1;
    }
    if (m_ds.appendRow({{QStringLiteral("Name"), name}, {QStringLiteral("ID"), key}, {QStringLiteral("SortX"), sort}}) < 0)
        return -1;
    m_ids.append(key);
    // After a refusal the list was read again and may no longer hold the new seal; rowOfId then
    // gives -1.
    if (!SendSealDelta())
        return rowOfId(key);
    return int(m_ids.size()) - 1;
}

int SealList::DeleteSeals(const QList<int> &selectedRows)
{
    // Bottom first, so removing a row from m_ids leaves the indices of the rows above it valid.
    const QList<int> rows = RowCommands::deletionOrder(selectedRows, int(m_ids.size()));
    if (rows.isEmpty())
        return -1;
    if (Messages::ask(m_parent, QStringLiteral("确定要删除选中的印章吗？"), QStringLiteral("确认"),
                      Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No) != Messages::Yes)
        return -1;
    for (int row : rows) {
        // Looked up before removeAt, because recordOf reads m_ids at this row.
        const int r = recordOf(row);
        if (r >= 0)
            m_ds.removeRow(r);
        m_ids.removeAt(row);
    }
    // The result is not checked: after a refusal the returned row is worked out against the list
    // as it was read again.
    SendSealDelta();
    return RowCommands::rowAfterDeletion(rows, int(m_ids.size()));
}

int SealList::MoveSeal(int currentRow, const QList<int> &selectedRows, bool up)
{
    if (m_ids.isEmpty() || !RowCommands::singleRowForMove(m_parent, int(selectedRows.size())))
        return -1;
    const int r = currentRow;
    // -1 when there is no neighbour in that direction, for example moving the top row up.
    const int s = RowCommands::moveTarget(r, up, int(m_ids.size()));
    const int recR = recordOf(r), recS = recordOf(s);
    if (s < 0 || recR < 0 || recS < 0)
        return -1;
    const QVariant sortR = m_ds.value(recR, QStringLiteral("SortX"));
    const QVariant sortS = m_ds.value(recS, QStringLiteral("SortX"));
    // The two records trade their SortX values: rows 2 and 3 with 20 and 30 become 30 and 20.
    // m_ids is swapped to match, because the view is not read again.
    m_ds.setValue(recS, QStringLiteral("SortX"), sortR);
    m_ds.setValue(recR, QStringLiteral("SortX"), sortS);
    // The ID is kept so that the seal can be found again if a refusal reloads the list.
    const qint64 moved = m_ids.at(r);
    m_ids.swapItemsAt(r, s);
    if (!SendSealDelta())
        return rowOfId(moved);
    return s;
}

SealList::EditResult SealList::EndEdit(int row, int column, const QString &text)
{
    const char *field = fieldOf(column);
    const int r = recordOf(row);
    // Only the three shown columns can be edited; the hidden ID and SortX columns are never
    // written from the grid.
    if (!field || column > DescColumn || r < 0)
        return EditResult::Unchanged;
    const QString value = Delphi::trim(text);
    if (column == NameColumn) {
        if (value.isEmpty()) {
            inform(m_parent, QStringLiteral("印章名称不能为空值，请重新修改。"));
            return EditResult::EmptyName;
        }
        if (IsSealNameUsed(value, row)) {
            inform(m_parent, QStringLiteral("印章名称已经存在，请重新修改。"));
            return EditResult::DuplicateName;
        }
    }
    // The trimmed text equal to the stored text means nothing is set and nothing is sent.
    if (valueText(m_ds.value(r, QString::fromLatin1(field))) == value)
        return EditResult::Unchanged;
    m_ds.setValue(r, QString::fromLatin1(field), value);
    SendSealDelta();
    // Saved is returned whether or not the store took the change; callers tell a refusal from a
    // change in failedChanges.
    return EditResult::Saved;
}

bool SealList::SaveSealPicture(int row, const QByteArray &bytes, const QString &extension)
{
    const int r = recordOf(row);
    // Empty bytes are refused, but the bytes are not checked to be a picture here.
    if (r < 0 || bytes.isEmpty())
        return false;
    m_ds.setValue(r, QStringLiteral("MarkingFile"), bytes);
    m_ds.setValue(r, QStringLiteral("MoreX"), extension);
    return SendSealDelta();
}

bool SealList::CanInsert(int currentRow) const
{
    if (m_ids.isEmpty()) {
        inform(m_parent, QStringLiteral("请选择可用的签章。"));
        return false;
    }
    // The current row must be a seal: without one there is nothing to place.
    const int r = recordOf(currentRow);
    if (r < 0) {
        inform(m_parent, QStringLiteral("请选择可用的签章。"));
        return false;
    }
    // A seal whose stored bytes no image reader accepts cannot be inserted.
    if (!isPicture(m_ds.value(r, QStringLiteral("MarkingFile")).toByteArray())) {
        inform(m_parent, QStringLiteral("签章没有有效的图片文件。"));
        return false;
    }
    return true;
}
