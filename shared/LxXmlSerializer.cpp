/*
 * Turns a tree of QObjects into one line of XML from their stored properties, and applies a parsed
 * XML tree back onto objects that already exist. Writing goes from WriteToString into writeObject,
 * which recurses through owned child objects and collection items; propertyText gives each
 * property either attribute text or a child object. m_writing holds the objects on the current
 * path, so a cycle ends there. Reading goes from LoadFromStream into readItem: ResolveElement maps
 * each element to an object, ReadAttributes splits the attribute text, and SetProperty converts
 * each value. Virtual hooks let a descendant add aliases, extra output, its own property handling
 * and object creation, and aliases are registered once, before the first write or read.
 */
#include "LxXmlSerializer.h"

#include "AtomicFile.h"
#include "DelphiText.h"
#include "GbkText.h"
#include "LxGrid.h"
#include "LxXMLReadWrite.h"
#include "SystemErrors.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QObject>

#include <memory>
#include <stdexcept>

namespace {

// Properties of QObject itself (objectName) are not the model's.
int firstProperty()
{
    // Property indices below this count belong to QObject, so every loop over a model's properties
    // starts here; for a plain QObject those loops run zero times.
    return QObject::staticMetaObject.propertyCount();
}

int findProperty(const QObject *object, const QString &name)
{
    const QMetaObject *mo = object->metaObject();
    // The match ignores case because ReadAttributes lowercases attribute names, so "width" finds a
    // property "Width". The first match in declaration order wins.
    for (int i = firstProperty(); i < mo->propertyCount(); ++i)
        if (QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isObjectProperty(const QMetaProperty &p)
{
    // True for a pointer to QObject or to any descendant; such properties become a child element
    // or a name, never an ordinary attribute value.
    return p.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

// A property declared as plain QObject* refers to an object it does not own.
bool isReference(const QMetaProperty &p)
{
    // A pointer to a derived class, by contrast, is treated as an owned child and written as its
    // own element.
    return isObjectProperty(p) && p.metaType().metaObject() == &QObject::staticMetaObject;
}

QString declaredDefault(const QMetaObject *mo, const char *property, bool &has)
{
    // Looks up the class info named "default:" plus the exact property name, e.g. "default:Width";
    // this lookup is case-sensitive, unlike findProperty.
    const int i = mo->indexOfClassInfo((QByteArray("default:") + property).constData());
    // has reports whether a default was declared at all; a declared empty value still counts as a
    // default.
    has = i >= 0;
    return has ? QString::fromUtf8(mo->classInfo(i).value()) : QString();
}

QString floatText(double value)
{
    // Fifteen significant digits in 'g' form, with the point replaced by the current locale's
    // separator, so 1.5 in a locale using ',' becomes "1,5"; SetProperty accepts either separator.
    return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// A list's text: lines end at CR, LF or CR LF. The writer joins the lines with CR LF, so a text
// ending in a line break holds an empty last line, which is kept.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            lines.append(line);
            line.clear();
            // CR LF is one break: the LF is skipped so that it does not end an extra empty line.
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            line += ch;
        }
    }
    // An empty text gives no lines; otherwise the part after the last break is always added, so
    // "a\r\nb\r\n" gives "a", "b", "" and "a\rb" gives "a", "b".
    if (!text.isEmpty())
        lines.append(line);
    return lines;
}

// The integer kinds: written as decimal numbers, read back with StrToInt.
bool isIntegerType(int id)
{
    // 64-bit integers are absent, so they reach the final return false in propertyText and the
    // default case in SetProperty.
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void fail(const QString &message)
{
    // ReadAttributes catches this for each attribute and stores what() in m_errors; the text goes
    // out through toStdString and comes back with fromUtf8.
    throw std::runtime_error(message.toStdString());
}

} // namespace

TLxXMLSerializer::TLxXMLSerializer() = default;

TLxXMLSerializer::~TLxXMLSerializer() = default;

void TLxXMLSerializer::ensureAliases()
{
    // The hook is virtual: it runs on first use, when a descendant's override is in place.
    if (!m_aliasesRegistered) {
        // Set before the call, so that a hook reaching ensureAliases again does not register a
        // second time.
        m_aliasesRegistered = true;
        RegisterAliases();
    }
}

const TLxAntithesis *TLxXMLSerializer::alias(const QMetaObject *cls, const QString &name, bool forWriting) const
{
    // Entries are searched in list order and the first match wins. When writing, the class pointer
    // must match exactly, so a subclass does not take its base's alias; when reading, the element
    // name must match, case-sensitively.
    for (const TLxAntithesis &a : m_aliases) {
        // Both serves either direction, so one class can be read under one name and written under
        // another.
        const bool direction = a.Direction == TLxAntithesis::Both ||
                               a.Direction == (forWriting ? TLxAntithesis::WriteOnly : TLxAntithesis::ReadOnly);
        if (!direction)
            continue;
        if (forWriting ? a.Class == cls : a.Name == name)
            return &a;
    }
    return nullptr;
}

QStringList TLxXMLSerializer::Errors() const
{
    // m_errors is a set, so repeats were already dropped when they were inserted; sorting gives
    // the set a stable order. LoadFromStream does not clear it.
    QStringList list(m_errors.begin(), m_errors.end());
    list.sort();
    return list;
}

// --- writing --------------------------------------------------------------------------------------

bool TLxXMLSerializer::propertyText(QObject *object, int index, QString &name, QString &text, QObject *&child)
{
    const QMetaObject *mo = object->metaObject();
    const QMetaProperty p = mo->property(index);
    name = QString::fromLatin1(p.name());
    text.clear();
    child = nullptr;
    // Properties that are not stored or cannot be read are left out entirely.
    if (!p.isStored() || !p.isReadable())
        return false;
    const QVariant value = p.read(object);
    bool hasDefault = false;
    const QString def = declaredDefault(mo, p.name(), hasDefault);
    // The default rule applies only to these ordinal kinds: the value is dropped when its text
    // equals the declared default, unless WriteAll is set. For example, Width 100 with
    // "default:Width" set to "100" writes nothing.
    auto ordinal = [&](const QString &t) {
        if (!WriteAll && hasDefault && t == def)
            return false;
        text = t;
        return true;
    };
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        const int v = value.toInt();
        // Flags are written as a number because valueToKey handles single keys only; a plain value
        // without a key also falls back to the number, e.g. 7 gives "7".
        const char *key = e.isFlag() ? nullptr : e.valueToKey(v);
        return ordinal(key ? QString::fromLatin1(key) : QString::number(v));
    }
    if (isIntegerType(p.metaType().id()))
        return ordinal(QString::number(value.toLongLong()));
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        return ordinal(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    case QMetaType::QChar:
        // A character is written as its UTF-16 code, so 'A' gives "65", and SetProperty reads it
        // back as an integer.
        return ordinal(QString::number(value.toChar().unicode()));
    case QMetaType::Double:
    case QMetaType::Float:
        // Floating values skip the default check, so they are written even when they are zero and
        // WriteAll is off.
        text = floatText(value.toDouble());
        return true;
    case QMetaType::QString:
        text = value.toString();
        return WriteAll || !text.isEmpty();
    case QMetaType::QStringList:
        // The attribute becomes "<name>.Text" with the lines joined by CR LF; SetProperty finds
        // the lowercased ".text" and splits the value again with splitLines. A list holding one
        // empty string joins to "" and is left out like an empty list.
        name += QLatin1String(".Text");
        text = value.toStringList().join(QLatin1String("\r\n"));
        return WriteAll || !text.isEmpty();
    case QMetaType::QVariant:
        // The property's value is itself a QVariant; it is unwrapped once, its toString text is
        // written, and it is read back as a string variant.
        text = value.value<QVariant>().toString();
        return WriteAll || !text.isEmpty();
    default:
        break;
    }
    if (isObjectProperty(p)) {
        QObject *o = value.value<QObject *>();
        if (!o)
            return false;
        if (isReference(p)) {
            // A referenced object is named only when it has no parent and a non-empty name;
            // otherwise the property is left out.
            if (o->parent() || o->objectName().isEmpty())
                return false;
            text = o->objectName();
            return true;
        }
        // The owned object is passed back through child, and writeObject recurses into it with the
        // property name as the element name.
        child = o;
        return true;
    }
    return false; // 64-bit integers, records and the like are neither written nor read
}

bool TLxXMLSerializer::GetPropertyText(const QString &name, QObject *object, QString &text)
{
    if (!object)
        return false;
    const int index = findProperty(object, name);
    QString propertyName;
    QObject *child = nullptr;
    // Object-valued properties give false because their content is a whole element; a reference
    // still gives its name as text.
    return index >= 0 && propertyText(object, index, propertyName, text, child) && !child;
}

QString TLxXMLSerializer::WriteToString(QObject *object, const QString &elementName)
{
    ensureAliases();
    // Starts with an empty path set so that each call writes the whole tree.
    m_writing.clear();
    return writeObject(object, elementName);
}

QString TLxXMLSerializer::writeObject(QObject *object, const QString &elementName)
{
    // An object already on the current path yields an empty string, which ends a cycle. An object
    // reached on two separate branches is written twice, because it leaves the set after its
    // subtree.
    if (!object || m_writing.contains(object))
        return {};
    m_writing.insert(object);
    QString name = elementName;
    if (name.isEmpty()) {
        const TLxAntithesis *a = alias(object->metaObject(), {}, true);
        // With no element name given, the write alias for the exact class is used, or else the
        // class name.
        name = a ? a->Name : QString::fromLatin1(object->metaObject()->className());
    }
    QString children;
    QString attributes;
    QString extraChildren, extraAttributes;
    // The hook's output comes first: its children precede collection items and property elements,
    // and its attributes are inserted as given, without escaping.
    DoWriteElement(object, name, extraChildren, extraAttributes);
    children += extraChildren;
    if (!extraAttributes.isEmpty())
        attributes += QLatin1Char(' ') + extraAttributes;
    // Each item becomes an element named by its alias or class; when reading, ResolveElement
    // appends one new item for each element named like the item class.
    if (auto *collection = qobject_cast<TXCollection *>(object))
        for (int i = 0; i < collection->Count(); ++i)
            children += writeObject(collection->ItemObject(i), {});
    const QMetaObject *mo = object->metaObject();
    for (int i = firstProperty(); i < mo->propertyCount(); ++i) {
        QString property, text;
        QObject *child = nullptr;
        if (!propertyText(object, i, property, text, child))
            continue;
        if (child)
            children += writeObject(child, property);
        else
            attributes += QLatin1Char(' ') + property + QLatin1String("=\"") + XmlEscape(text) + QLatin1Char('"');
    }
    // Removed once its subtree is done, so only the path from the root guards against cycles.
    m_writing.remove(object);
    // Without children the element closes itself, e.g. <Column Width="80"/>.
    if (children.isEmpty())
        return QLatin1Char('<') + name + attributes + QLatin1String("/>");
    return QLatin1Char('<') + name + attributes + QLatin1Char('>') + children + QLatin1String("</") + name +
           QLatin1Char('>');
}

bool TLxXMLSerializer::SaveToFile(QObject *object, const QString &path, const QString &rootName, QString *error)
{
    // The declaration is placed in front of the single-line element, the text is encoded with
    // Gbk::encode, and AtomicFile::write gives the result and the error.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>") + WriteToString(object, rootName);
    return AtomicFile::write(path, Gbk::encode(xml), error);
}

// --- reading --------------------------------------------------------------------------------------

bool TLxXMLSerializer::LoadFromFile(const QString &path, const QString &rootName, QObject *parent, QObject *target,
                                    QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The message comes from SystemErrors::of; the file is closed when it goes out of scope
        // after LoadFromStream.
        if (error)
            *error = SystemErrors::of(file);
        return false;
    }
    return LoadFromStream(&file, rootName, parent, target, error);
}

bool TLxXMLSerializer::LoadFromStream(QIODevice *stream, const QString &, QObject *parent, QObject *target,
                                      QString *error)
{
    ensureAliases();
    // The whole document is parsed into root before any object is touched, so a parse error leaves
    // target unchanged.
    auto root = std::make_unique<TLxXMLItem>();
    try {
        TLxXMLReader reader(stream);
        reader.ReadHeader();
        reader.ReadItem(root.get(), true);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    if (!target)
        return true;
    // Set so that hooks called for the root can read it through CurrentItem; readItem moves it to
    // each child.
    m_current = root.get();
    // The root element maps to target whatever its tag name is. Its attributes and the
    // element-text hook run before DoAfterAttributes and the children.
    if (CanSerialize(target)) {
        ReadAttributes(root->Attributes, target);
        ReadElementText({}, target);
    }
    DoAfterAttributes(target, parent);
    for (int i = 0; i < root->ChildCount(); ++i)
        readItem(root->Child(i), target);
    // Cleared so that CurrentItem does not point into root, which is freed on return.
    m_current = nullptr;
    return true;
}

void TLxXMLSerializer::readItem(const TLxXMLItem *item, QObject *parent)
{
    // An element that resolves to no object is skipped together with all its descendants.
    QObject *object = ResolveElement(item->TagName, parent);
    if (!object)
        return;
    // Set before this element's hooks run; after the children, it points at the last item read,
    // not at this one.
    m_current = item;
    if (CanSerialize(object)) {
        ReadAttributes(item->Attributes, object);
        ReadElementText({}, object);
    }
    DoAfterAttributes(object, parent);
    for (int i = 0; i < item->ChildCount(); ++i)
        readItem(item->Child(i), object);
}

QObject *TLxXMLSerializer::ResolveElement(const QString &name, QObject *parent)
{
    if (name.isEmpty() || !parent)
        return nullptr;
    // First choice: a parent property matching the tag ignoring case that holds an owned object,
    // which receives the element. An empty property returns null. A property of any other kind
    // falls through to the checks below.
    const int index = findProperty(parent, name);
    if (index >= 0) {
        const QMetaProperty p = parent->metaObject()->property(index);
        // The object the property already holds; a reference or an empty property is not followed.
        if (isObjectProperty(p) && !isReference(p))
            return p.read(parent).value<QObject *>();
    }
    if (auto *collection = qobject_cast<TXCollection *>(parent))
        if (QString::fromLatin1(collection->ItemClass()->className()) == name)
            return collection->AddItemObject();
    // Last, a read alias names a class. DoBeforeCreate may replace that class; CreateForElement
    // returns null in this base, so the element is skipped unless a descendant creates the object.
    if (const TLxAntithesis *a = alias(nullptr, name, false)) {
        const QMetaObject *cls = a->Class;
        DoBeforeCreate(cls);
        return CreateForElement(name, parent, cls);
    }
    return nullptr;
}

void TLxXMLSerializer::ReadAttributes(const QString &text, QObject *object)
{
    if (!CanSerialize(object))
        return;
    // The text is consumed one name="value" pair at a time, e.g. from 'Width="80" Title="A"'.
    QString rest = text;
    for (;;) {
        const qsizetype quote = rest.indexOf(QLatin1Char('"'));
        if (quote < 0)
            break;
        // The name is everything before the opening quote except the one character just before it,
        // taken to be '=', then lowercased and trimmed. In ' Width="80"' the quote is at 7, so
        // left(6) gives " Width" and then "width".
        const QString name = Delphi::trim(rest.left(std::max<qsizetype>(0, quote - 1)).toLower());
        // Text before a quote that holds no name ends the loop, so no later attributes are read.
        if (name.isEmpty())
            break;
        const qsizetype close = rest.indexOf(QLatin1Char('"'), quote + 1);
        if (close < 0)
            break; // an unclosed value ends the attributes
        const QString value = rest.mid(quote + 1, close - quote - 1);
        try {
            // A value that does not convert is recorded, and the loop goes on with the next
            // attribute.
            SetProperty(name, XmlUnescape(value), object);
        } catch (const std::exception &e) {
            m_errors.insert(QString::fromUtf8(e.what()));
        }
        // Drops the pair plus one more character, the separating space. For 'Width="80"
        // Title="A"', close is 9, so 11 characters go and 'Title="A"' remains.
        rest.remove(0, close + 2);
    }
}

void TLxXMLSerializer::SetProperty(const QString &name, const QString &value, QObject *object)
{
    bool handled = false;
    // The hook runs first and can take over any attribute by setting handled; the base then does
    // nothing.
    DoSetProperty(object, name, handled, value);
    if (handled || !object)
        return;
    // name arrives lowercased, so ".text" matches the writer's ".Text"; what comes before it is
    // the list property's name.
    const qsizetype dotText = name.indexOf(QLatin1String(".text"));
    if (dotText >= 0) {
        const QString listName = name.left(dotText);
        const int index = findProperty(object, listName);
        if (index < 0)
            fail(QStringLiteral("Property %1 does not exist").arg(listName));
        const QMetaProperty p = object->metaObject()->property(index);
        if (p.metaType().id() == QMetaType::QStringList && p.isWritable())
            p.write(object, splitLines(value));
        return;
    }
    const int index = findProperty(object, name);
    // Unknown attributes are ignored, as are properties that cannot be written.
    if (index < 0)
        return;
    const QMetaProperty p = object->metaObject()->property(index);
    if (!p.isWritable())
        return;
    auto integer = [&] {
        int v = 0;
        // Used for the integer kinds and for QChar; a text that is not an integer throws, and
        // ReadAttributes records the message.
        if (!Delphi::tryStrToInt(value, &v))
            fail(QStringLiteral("'%1' is not a valid integer value").arg(value));
        return v;
    };
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        int v = 0;
        // A number is taken as is for flags; for a plain enum it must have a key, so 7 for an enum
        // with keys 0 to 2 throws.
        if (Delphi::tryStrToInt(value, &v)) {
            if (!e.isFlag() && !e.valueToKey(v))
                fail(QStringLiteral("'%1' is not a value of %2").arg(value, QString::fromLatin1(e.name())));
            p.write(object, v);
            return;
        }
        // Otherwise the text must match a key name, ignoring case.
        for (int k = 0; k < e.keyCount(); ++k) {
            if (QString::fromLatin1(e.key(k)).compare(value, Qt::CaseInsensitive) == 0) {
                p.write(object, e.value(k));
                return;
            }
        }
        fail(QStringLiteral("'%1' is not a value of %2").arg(value, QString::fromLatin1(e.name())));
    }
    if (isIntegerType(p.metaType().id())) {
        p.write(object, integer());
        return;
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool: {
        int v = 0;
        // Any integer counts, with nonzero meaning true, so "1" and "-1" both give true; otherwise
        // the words True and False are matched through Delphi::sameText.
        if (Delphi::tryStrToInt(value, &v))
            p.write(object, v != 0);
        else if (Delphi::sameText(value, QStringLiteral("True")))
            p.write(object, true);
        else if (Delphi::sameText(value, QStringLiteral("False")))
            p.write(object, false);
        else
            fail(QStringLiteral("'%1' is not a valid Boolean value").arg(value));
        return;
    }
    case QMetaType::QChar:
        // The integer is cut to 16 bits, the reverse of the writer's unicode() code, so "65" gives
        // 'A'.
        p.write(object, QChar(char16_t(integer())));
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        // Written with the writer's decimal separator: both "," and "." are taken as one.
        QString number = value;
        // Spaces are removed too, so "1 234,5" becomes "1234.5".
        number.replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char(' '));
        bool ok = false;
        const double v = number.toDouble(&ok);
        // A text that does not parse sets 0.0 instead of throwing, unlike the integer kinds.
        p.write(object, ok ? v : 0.0);
        return;
    }
    case QMetaType::QString:
        p.write(object, value);
        return;
    case QMetaType::QVariant:
        // The property receives the text as a string variant, whatever type it held before.
        p.write(object, QVariant(value));
        return;
    default:
        return; // object properties and lists are not read from attributes
    }
}

// --- hooks ----------------------------------------------------------------------------------------

bool TLxXMLSerializer::CanSerialize(QObject *object) const
{
    // Null is never read into. An object a descendant refuses skips its attributes and element
    // text but still gets DoAfterAttributes and its children.
    return object != nullptr;
}

void TLxXMLSerializer::DoSetProperty(QObject *, const QString &, bool &, const QString &) {}

void TLxXMLSerializer::DoWriteElement(QObject *, const QString &, QString &, QString &) {}

// Runs after an element's attributes and before its children; for the root, parent is the one
// passed to LoadFromStream.
void TLxXMLSerializer::DoAfterAttributes(QObject *, QObject *) {}

QObject *TLxXMLSerializer::CreateForElement(const QString &, QObject *, const QMetaObject *)
{
    return nullptr;
}

// cls is passed by reference so that a descendant can substitute the class that gets created.
void TLxXMLSerializer::DoBeforeCreate(const QMetaObject *&) {}

// Called with an empty text after each element's attributes, for the root too.
void TLxXMLSerializer::ReadElementText(const QString &, QObject *) {}
