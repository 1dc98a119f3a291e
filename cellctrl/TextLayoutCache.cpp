/*
 * Keeps the shaped QTextLayout of each short single-line text, keyed by text and font, so that
 * repeated captions are drawn from the stored line instead of being shaped again. entry() decides
 * whether a font and text qualify, lays out one line and stores it together with its height, ink
 * width and advance. advance() and draw() use that entry, or they fall back to QFontMetricsF and
 * QPainter::drawText. When the hash reaches MaxEntries it is emptied as a whole. Pointers returned
 * by entry() are used at once, because a later insert or clear can move them or drop them.
 */
#include "TextLayoutCache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

namespace cellctrl {

namespace {

// Flags the cache follows: the alignments. Anything else (wrapping, tabs, mnemonics, clipping
// rules) is drawText's.
constexpr int AlignFlags = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify
                           | Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter | Qt::AlignAbsolute;

bool plainLine(const QString &text)
{
    // Empty texts and texts over MaxTextLength take the ordinary path; a 257-character caption is
    // never cached.
    if (text.isEmpty() || text.size() > TextLayoutCache::MaxTextLength)
        return false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // controls (line breaks, tabs, length variants) and right-to-left scripts lay out differently
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return false;
        if (c >= 0x0590 && c < 0x0900)
            return false;
        if ((c >= 0x200e && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
            return false;
        if (c >= 0xfb1d && c < 0xfe00)
            return false;
        if (c >= 0xfe70 && c < 0xff00)
            return false;
        if (ch.isSurrogate())
            return false;   // the rare planes may hold right-to-left scripts too
    }
    return true;
}

bool plainFont(const QFont &f)
{
    // A font set in points has no positive pixel size, so only pixel-sized fonts qualify.
    // Underline, overline and strike-out are left to drawText.
    return f.pixelSize() > 0 && !f.underline() && !f.overline() && !f.strikeOut();
}

} // namespace

const TextLayoutCache::Entry *TextLayoutCache::entry(const QFont &font, const QString &text)
{
    if (!plainFont(font) || !plainLine(text))
        return nullptr;
    Key key{text, font};
    auto it = entries_.find(key);
    if (it != entries_.end())
        return &*it;
    // The cache is emptied in one go rather than evicting single entries; it then refills from the
    // texts that are painted next.
    if (entries_.size() >= MaxEntries)
        entries_.clear();
    // Laid out as drawText lays out an unwrapped line: left aligned in a line of any length.
    Entry e;
    e.layout = std::make_shared<QTextLayout>(text, font);
    e.layout->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    e.layout->setTextOption(option);
    e.layout->beginLayout();
    QTextLine line = e.layout->createLine();
    if (!line.isValid()) {
        e.layout->endLayout();
        return nullptr;
    }
    // The line is given a width far beyond any cached text, so nothing wraps because of width, and
    // the text is placed at the origin.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    // A second valid line means the text did not stay on one line. Such a layout is not stored,
    // and the caller falls back to the ordinary path.
    const bool single = !e.layout->createLine().isValid();
    e.layout->endLayout();
    if (!single)
        return nullptr;
    // `height` drives vertical alignment, `natural` (the ink width) drives the clip test, and
    // `advance` drives horizontal alignment in draw().
    e.height = line.ascent() + line.descent();
    e.natural = line.naturalTextWidth();
    e.advance = line.horizontalAdvance();
    return &*entries_.insert(std::move(key), std::move(e));
}

qreal TextLayoutCache::advance(const QFont &font, const QString &text)
{
    if (const Entry *e = entry(font, text))
        return e->advance;
    return QFontMetricsF(font).horizontalAdvance(text);
}

void TextLayoutCache::draw(QPainter &p, const QRect &rect, int flags, const QString &text)
{
    // The cache is used only for pure alignment flags without justify, under a transform that at
    // most translates, and on a left-to-right painter. Any other flag, such as word wrap, sends
    // the text to drawText.
    const Entry *e = (flags & ~AlignFlags) == 0 && !(flags & Qt::AlignJustify)
                             && p.worldTransform().type() <= QTransform::TxTranslate
                             && p.layoutDirection() != Qt::RightToLeft
                         ? entry(p.font(), text)
                         : nullptr;
    if (!e || p.pen().style() == Qt::NoPen) {
        p.drawText(rect, flags, text);
        return;
    }
    // Placed and clipped as drawText places one line.
    const QRectF r(rect);
    // For example, a rect 20 high with an entry 14 high gives an offset of 6 under AlignBottom, 3
    // under AlignVCenter and 0 otherwise, which is the top.
    const qreal yoff = flags & Qt::AlignBottom    ? r.height() - e->height
                       : flags & Qt::AlignVCenter ? (r.height() - e->height) / 2
                                                  : 0;
    auto xoffFor = [&](qreal width) {
        return flags & Qt::AlignRight ? r.width() - width : flags & Qt::AlignHCenter ? (r.width() - width) / 2 : 0;
    };
    // Clipping is set up only when the text's box leaves the rect, so most draws skip the save and
    // restore.
    const QRectF bounds(r.x() + xoffFor(e->natural), r.y() + yoff, e->natural, e->height);
    const bool clip = !r.contains(bounds);
    if (clip) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    // The x offset uses the advance: in a rect 100 wide, a text with advance 40 starts 60 in under
    // AlignRight and 30 in under AlignHCenter.
    e->layout->lineAt(0).draw(&p, QPointF(r.x() + xoffFor(e->advance), r.y() + yoff));
    if (clip)
        p.restore();
}

} // namespace cellctrl
