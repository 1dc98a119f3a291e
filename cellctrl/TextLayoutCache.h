#pragma once
// Single-line texts laid out once and drawn again without shaping them anew. A sheet paints the
// same captions on every scroll, cursor move and edit; shaping a text costs more than drawing it.
#include <QFont>
#include <QHash>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QRect;

namespace cellctrl {

class TextLayoutCache
{
public:
    // Draws `text` in `rect` with the painter's font and pen, exactly as
    // QPainter::drawText(rect, flags, text) does. Texts the cache cannot repeat exactly (word
    // wrap, line breaks, tabs and other controls, right-to-left text, decorated or point-sized
    // fonts, a painter that does more than move) go to drawText.
    void draw(QPainter &p, const QRect &rect, int flags, const QString &text);
    // Horizontal advance of a single-line text in a font, from the same layout.
    qreal advance(const QFont &font, const QString &text);

    void clear() { entries_.clear(); }
    qsizetype size() const { return entries_.size(); }

    // Entries kept at most; a full cache starts over (a sheet's visible texts fit many times).
    static constexpr qsizetype MaxEntries = 4096;
    static constexpr qsizetype MaxTextLength = 256;

private:
    struct Key {
        QString text;
        QFont font;
        bool operator==(const Key &o) const { return text == o.text && font == o.font; }
    };
    friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.text, k.font); }
    struct Entry {
        std::shared_ptr<QTextLayout> layout;   // shared: QHash wants copyable values
        qreal height = 0, natural = 0, advance = 0;
    };
    // Null when the text or font takes the ordinary path.
    const Entry *entry(const QFont &font, const QString &text);

    QHash<Key, Entry> entries_;
};

} // namespace cellctrl
