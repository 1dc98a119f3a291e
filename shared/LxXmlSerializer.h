#pragma once
// Writes a tree of objects as one line of XML driven by their properties (Q_PROPERTY in
// declaration order, the base class's first) and reads such a file back into existing objects.
// Its one use is the settings file of a column model (TLxSetting, LxSettingFile.h).
//
// Writing: integers, Booleans and enumerations are left out when they equal the declared default
// (class info "default:<Property>"); strings when empty; a string list becomes the attribute
// "<Property>.Text"; an owned object becomes a child element named after its property; the
// items of a collection (TXCollection) are elements named after their class; a property declared
// as plain QObject* is a reference, written as the object's name when nobody owns it.
//
// Reading never creates an object that the file names: an element stands for the object a
// property already holds, or for a new item of a collection whose item class has that name;
// anything else is skipped with its subtree. Attributes that do not convert are collected in
// Errors() and reading goes on.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QIODevice;
class QMetaObject;
class QObject;
class TLxXMLItem;

// An element name used for a class in place of its own name.
struct TLxAntithesis {
    enum Direction { Both = 0, ReadOnly = 1, WriteOnly = 2 };
    const QMetaObject *Class = nullptr;
    QString Name;
    int Direction = Both;
};
using TLxAntithesesList = QList<TLxAntithesis>;

class TLxXMLSerializer
{
public:
    TLxXMLSerializer();
    virtual ~TLxXMLSerializer();
    TLxXMLSerializer(const TLxXMLSerializer &) = delete;
    TLxXMLSerializer &operator=(const TLxXMLSerializer &) = delete;

    // The XML of `object` with the element name (the alias or class name when empty).
    QString WriteToString(QObject *object, const QString &elementName = {});
    // The declaration and WriteToString(object, rootName) as GBK bytes, written atomically.
    bool SaveToFile(QObject *object, const QString &path, const QString &rootName, QString *error = nullptr);
    // Reads the file into `target`; the root name is not checked. False with the reason when the
    // file cannot be read or is not in the format.
    bool LoadFromFile(const QString &path, const QString &rootName, QObject *parent, QObject *target,
                      QString *error = nullptr);
    bool LoadFromStream(QIODevice *stream, const QString &rootName, QObject *parent, QObject *target,
                        QString *error = nullptr);

    // One property's value as text by the writing rules, without escaping; false when there is none.
    bool GetPropertyText(const QString &name, QObject *object, QString &text);

    // Messages of attributes that could not be set, sorted, without repeats.
    QStringList Errors() const;
    // Write values equal to their default and empty strings too.
    bool WriteAll = false;
    TLxAntithesesList &Aliases() { return m_aliases; }
    // The item being read, for the hooks.
    const TLxXMLItem *CurrentItem() const { return m_current; }

protected:
    virtual bool CanSerialize(QObject *object) const;
    virtual void DoSetProperty(QObject *object, const QString &name, bool &handled, const QString &value);
    virtual void DoWriteElement(QObject *object, const QString &elementName, QString &extraChildren,
                                QString &extraAttributes);
    virtual void DoAfterAttributes(QObject *object, QObject *parent);
    // The object for an element that only an alias class names; none here.
    virtual QObject *CreateForElement(const QString &name, QObject *parent, const QMetaObject *cls);
    virtual void DoBeforeCreate(const QMetaObject *&cls);
    virtual QObject *ResolveElement(const QString &name, QObject *parent);
    virtual void RegisterAliases() {}
    // Sets one property from its text; throws std::runtime_error for a value that does not convert.
    virtual void SetProperty(const QString &name, const QString &value, QObject *object);
    virtual void ReadAttributes(const QString &text, QObject *object);
    virtual void ReadElementText(const QString &text, QObject *object);

private:
    QString writeObject(QObject *object, const QString &elementName);
    bool propertyText(QObject *object, int index, QString &name, QString &text, QObject *&child);
    void readItem(const TLxXMLItem *item, QObject *parent);
    const TLxAntithesis *alias(const QMetaObject *cls, const QString &name, bool forWriting) const;
    void ensureAliases();

    TLxAntithesesList m_aliases;
    QSet<QString> m_errors;
    const TLxXMLItem *m_current = nullptr;
    QSet<const QObject *> m_writing; // objects on the path being written (a cycle is not followed)
    bool m_aliasesRegistered = false;
};
