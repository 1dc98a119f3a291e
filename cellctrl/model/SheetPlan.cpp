/*
 * Checks sheet labels and keeps an editable list of planned sheets, each tied to its workbook
 * index or marked new, which dialogs change without touching the workbook. apply() checks that the
 * workbook still has the labels recorded at construction. It then inserts new sheets, drops
 * removed ones, reorders and relabels inside one bulk step. The picture functions check a
 * background file in three stages: its byte size, then its pixel count from the header, then a
 * full decode.
 */
#include "SheetPlan.h"

#include "CellTypes.h"
#include "Workbook.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <limits>

namespace cellctrl {

QString sheetLabelProblem(const QStringList &labels, int index, const QString &label)
{
    // Keys are compared through nameKey, so only ASCII case is ignored. The entry at `index` is
    // skipped, which lets a sheet keep its own label or change only its case.
    if (label.isEmpty())
        return QStringLiteral("页签不可以为空，请输入。");
    if (label.size() > MaxLabelLength)
        return QStringLiteral("页签太长，最多%1个字符，请重新输入。").arg(MaxLabelLength);
    const QString key = nameKey(label);
    for (int other = 0; other < labels.size(); ++other) {
        if (other != index && nameKey(labels[other]) == key)
            return QStringLiteral("已有名为“%1”的表页，请输入其他页签。").arg(label);
    }
    return QString();
}

QString lastSheetRefusal()
{
    return QStringLiteral("工作簿至少要有一个表页，不能删除最后一个表页。");
}

SheetPlan::SheetPlan(const Workbook &book)
{
    for (int i = 0; i < book.sheetCount(); ++i) {
        entries_.append({i, book.sheet(i).label});
        originalLabels_ << book.sheet(i).label;
    }
}

QStringList SheetPlan::labels() const
{
    QStringList out;
    for (const Entry &e : entries_)
        out << e.label;
    return out;
}

int SheetPlan::positionOf(int source) const
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].source == source)
            return i;
    }
    return -1;
}

QString SheetPlan::rename(int i, const QString &label)
{
    if (i < 0 || i >= count())
        return QStringLiteral("请先选择一个表页。");
    const QString problem = sheetLabelProblem(labels(), i, label);
    if (problem.isEmpty())
        entries_[i].label = label;
    return problem;
}

QString SheetPlan::freeLabel() const
{
    QSet<QString> used;
    for (const Entry &e : entries_)
        used.insert(nameKey(e.label));
    // Tries Sheet1, Sheet2 and so on, and returns the first one whose key no entry uses; the
    // entries are finite, so the loop always ends.
    for (int n = 1;; ++n) {
        const QString label = QStringLiteral("Sheet%1").arg(n);
        if (!used.contains(nameKey(label)))
            return label;
    }
}

QString SheetPlan::insert(int at)
{
    if (count() >= MaxSheets)
        return QStringLiteral("工作簿最多只能有%1个表页，不能再添加。").arg(MaxSheets);
    // A position out of range is clamped: -5 inserts first, and count() + 3 appends.
    at = std::clamp(at, 0, count());
    entries_.insert(at, Entry{-1, freeLabel()});
    return QString();
}

QString SheetPlan::remove(int i)
{
    if (i < 0 || i >= count())
        return QStringLiteral("请先选择一个表页。");
    if (count() <= 1)
        return lastSheetRefusal();
    entries_.remove(i);
    return QString();
}

int SheetPlan::move(int i, int delta)
{
    // Unlike moveTo, a target outside the list is refused rather than clamped, so moving the first
    // entry by -1 gives -1.
    const int to = i + delta;
    if (i < 0 || i >= count() || to < 0 || to >= count())
        return -1;
    return moveTo(i, to);
}

int SheetPlan::moveTo(int i, int to)
{
    if (i < 0 || i >= count())
        return -1;
    to = std::clamp(to, 0, count() - 1);
    entries_.move(i, to);
    return to;
}

bool SheetPlan::isUnchanged() const
{
    // Unchanged means every entry sits at its own source index with its original label; any
    // reorder, rename, insert or delete breaks this.
    if (entries_.size() != originalLabels_.size())
        return false;
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].source != i || entries_[i].label != originalLabels_[i])
            return false;
    }
    return true;
}

bool SheetPlan::apply(Workbook &book) const
{
    // The plan must speak of this workbook as it is now, and be sound in itself.
    if (book.sheetCount() != originalLabels_.size() || entries_.isEmpty() || entries_.size() > MaxSheets)
        return false;
    for (int i = 0; i < book.sheetCount(); ++i) {
        if (book.sheet(i).label != originalLabels_[i])
            return false;
    }
    // Every entry is checked again here. Sources must be in range and unique, new entries are
    // counted, and labels must be non-empty, short enough and distinct by key.
    QSet<int> sources;
    QSet<QString> keys;
    int added = 0;
    for (const Entry &e : entries_) {
        if (e.source >= book.sheetCount() || e.label.isEmpty() || e.label.size() > MaxLabelLength)
            return false;
        if (e.source < 0)
            ++added;
        else if (sources.contains(e.source))
            return false;
        else
            sources.insert(e.source);
        const QString key = nameKey(e.label);
        if (keys.contains(key))
            return false;
        keys.insert(key);
    }
    if (isUnchanged())
        return true;

    // Sheets are added first and dropped afterwards, so the workbook never runs out of sheets;
    // labels are set last, through free ones, so a swap of two labels never meets itself.
    book.beginBulk();
    bool ok = true;
    const int original = book.sheetCount();
    // Trace with three sheets and the plan [2, new, 0]. `where` starts as [0,1,2,3], and the new
    // sheet is appended at 3. Dropping sheet 1 turns it into [0,-1,1,2], and `order` becomes
    // [1,2,0].
    QVector<int> where(original + added);   // current index of each original / new sheet
    for (int i = 0; i < where.size(); ++i)
        where[i] = i;
    const WorkbookData before = book.data();   // shared, not copied
    if (added > 0)
        ok = book.insertSheets(original, added);
    // Drops run from the highest index down. Each drop moves every recorded position above the
    // dropped sheet down by one.
    for (int s = original - 1; ok && s >= 0; --s) {
        if (sources.contains(s))
            continue;
        ok = book.dropSheets(where[s], 1);
        for (int k = 0; k < where.size(); ++k) {
            if (where[k] > where[s])
                --where[k];
        }
        where[s] = -1;
    }
    QVector<int> order;
    int nextNew = original;
    // New entries take the appended sheets in plan order, because insertSheets placed them after
    // every original sheet.
    for (const Entry &e : entries_)
        order << where[e.source >= 0 ? e.source : nextNew++];
    if (ok)
        ok = book.reorderSheets(order);
    if (ok) {
        QSet<QString> taken;
        for (int i = 0; i < book.sheetCount(); ++i)
            taken.insert(nameKey(book.sheet(i).label));
        taken.unite(keys);
        int n = 0;
        // A sheet whose label differs is first parked on a spare label. Swapping A and B sets A to
        // ~1~ and B to ~2~, then ~1~ to B and ~2~ to A. Spares avoid both the current keys and the
        // planned ones.
        for (int i = 0; ok && i < entries_.size(); ++i) {
            if (book.sheet(i).label == entries_[i].label)
                continue;
            QString spare;
            do
                spare = QStringLiteral("~%1~").arg(++n);
            while (taken.contains(nameKey(spare)));
            taken.insert(nameKey(spare));
            ok = book.setSheetLabel(i, spare);
        }
        for (int i = 0; ok && i < entries_.size(); ++i)
            ok = book.setSheetLabel(i, entries_[i].label);
    }
    book.endBulk();
    if (!ok && !(book.data() == before))
        book.undo();   // every step above checks first; this only guards a half-made change
    return ok;
}

bool setSheetBackPicture(Workbook &book, int sheet, const QByteArray &bytes)
{
    if (!book.isValidSheet(sheet))
        return false;
    // Adding the image to the workbook's list and changing the sheet share one bulk step.
    book.beginBulk();
    // Empty bytes mean no picture (-1). Otherwise the image is added first, and a refused image
    // stops before the sheet changes.
    const int image = bytes.isEmpty() ? -1 : book.addImage(bytes);
    const bool ok = (bytes.isEmpty() || image >= 0)
        && book.modifySheet(sheet, [image](Sheet &s) { s.backImage = image; }, Damage::Structure | Damage::Pictures);
    book.endBulk();
    return ok;
}

QByteArray readPictureFile(const QString &path, QString *problem)
{
    auto fail = [problem](const QString &text) {
        if (problem)
            *problem = text;
        return QByteArray();
    };
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开文件“%1”。").arg(name));
    // The byte size is checked before anything is read. The message gives the limit in whole
    // megabytes, by shifting right by 20.
    if (file.size() > MaxPictureBytes)
        return fail(QStringLiteral("图片文件“%1”太大，不能超过%2MB。").arg(name).arg(MaxPictureBytes >> 20));
    const QByteArray bytes = file.readAll();
    // The pixel check reads only the header, so an oversized picture is refused before decoding
    // allocates anything.
    if (const QString tooLarge = picturePixelRefusal(bytes, name); !tooLarge.isEmpty())
        return fail(tooLarge);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A full decode shows the bytes are a picture the reader can handle; canRead alone only looks
    // at the header.
    if (bytes.isEmpty() || !reader.canRead() || reader.read().isNull())
        return fail(QStringLiteral("文件“%1”不是可以识别的图片。").arg(name));
    if (problem)
        problem->clear();
    return bytes;
}

qint64 maxPicturePixels()
{
    const int megabytes = QImageReader::allocationLimit();
    // The limit is given in megabytes, and each pixel takes four bytes, so 256 MB allows 268435456
    // / 4 = 67108864 pixels. A limit of zero or less means there is none, so the largest qint64 is
    // returned.
    return megabytes > 0 ? qint64(megabytes) * 1024 * 1024 / 4 : std::numeric_limits<qint64>::max();
}

QString picturePixelRefusal(const QByteArray &bytes, const QString &name)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    // A size that cannot be read passes here, leaving the refusal to the later decode. The product
    // is taken in 64 bits so large dimensions do not overflow int.
    if (!size.isValid() || qint64(size.width()) * size.height() <= maxPicturePixels())
        return {};
    // The limit is shown in units of ten thousand pixels, so 67108864 shows as 6710.
    return QStringLiteral("图片文件“%1”太大（%2×%3像素），不能超过%4万像素。")
        .arg(name)
        .arg(size.width())
        .arg(size.height())
        .arg(maxPicturePixels() / 10000);
}

} // namespace cellctrl
