/*
 * C entry points that run the choice-list dialog for a non-Qt caller, converting its UTF-8 strings
 * to QString and back. Results come back in malloc'd buffers, which ChoiceryFree releases with the
 * matching free.
 */
#include "Choicery.h"

#include "SelfDefSelectItems.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>

namespace {

char *copyOut(const QString &text)
{
    // Copying size()+1 bytes includes the terminating zero that QByteArray keeps after its data; a
    // failed allocation returns null.
    const QByteArray utf8 = text.toUtf8();
    auto *buffer = static_cast<char *>(std::malloc(size_t(utf8.size()) + 1));
    if (buffer)
        std::memcpy(buffer, utf8.constData(), size_t(utf8.size()) + 1);
    return buffer;
}

} // namespace

int InsertCustomItem(void *owner, const char *listXml, char **listXmlOut, char **chosen) noexcept
{
    // Both outputs are nulled first, so every early return leaves nothing for the caller to free.
    if (listXmlOut)
        *listXmlOut = nullptr;
    if (chosen)
        *chosen = nullptr;
    // The dialog runs on the caller's GUI thread; without an application there is none.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return -1;
    try {
        // A null listXml becomes an empty text, which parse treats as an empty list.
        const QString in = listXml ? QString::fromUtf8(listXml) : QString();
        QString out;
        QString pick;
        const int result = RunCustomItemDialog(static_cast<QWidget *>(owner), in, &out, &pick);
        if (listXmlOut)
            *listXmlOut = copyOut(out);
        if (chosen)
            *chosen = copyOut(pick);
        return result;
    } catch (...) {
        if (listXmlOut) {
            std::free(*listXmlOut);
            *listXmlOut = nullptr;
        }
        if (chosen) {
            std::free(*chosen);
            *chosen = nullptr;
        }
        return -1;
    }
}

void ChoiceryFree(void *p) noexcept
{
    std::free(p);
}
