// GBK documents are parsed in place when they can be, and decoded as a whole otherwise. Whenever
// the in-place route takes a document, its tree must be exactly the one the whole-text route
// builds; when it refuses one as too deep, so must the other.
#include "GbkXml.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every node in document order with its depth, type, name, value and attributes, without
// recursion (the inputs may nest deeply).
std::string dump(const pugi::xml_document &doc)
{
    std::string out;
    int depth = 0;
    pugi::xml_node node = doc.first_child();
    while (node) {
        out += std::to_string(depth) + ':' + std::to_string(int(node.type())) + '<' + node.name() + '>' + node.value();
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            out += std::string(" [") + a.name() + "]=[" + a.value() + ']';
        out += '\n';
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    pugi::xml_document inPlace;
    const GbkXml::detail::FastResult fast = GbkXml::detail::loadInPlace(inPlace, bytes);
    if (fast == GbkXml::detail::FastResult::NotForThisRoute) {
        if (inPlace.first_child())
            std::abort();
        return 0;
    }
    pugi::xml_document decoded;
    const bool loaded = GbkXml::detail::loadDecoded(decoded, bytes);
    if (loaded != (fast == GbkXml::detail::FastResult::Loaded))
        std::abort();
    if (loaded && dump(inPlace) != dump(decoded))
        std::abort();
    return 0;
}
