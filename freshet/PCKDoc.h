#pragma once
// The update manifest "PCK.UMK": root PackDoc > FileDesc > Files > File, GBK XML. The document
// and the entry list are held apart: loading fills the list, saving rewrites the File elements.
#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <vector>

enum TReplaceOption : int { roAlways = 0, roWhenWhole = 1, roOldVersion = 2, roWhenExist = 3 };

QString ReplaceOptionName(int option);        // "Always", "WhenWhole", ...
QString ReplaceOptionDescription(int option); // "总是", ...
int ReplaceOptionFromName(const QString &name); // case-insensitive; unknown -> roAlways

// One entry as the manifest lists it. What a job learns about it while it runs (marks, download
// state) is kept by the job (TFileState), so copying an entry copies only what a manifest holds.
class TFile
{
public:
    QString Name;
    QString DestPath;
    QString Ver;
    QString Desc;
    QString Crc32;
    int Size = 0;
    int ZipSize = 0;
    int ReplaceOption = roAlways;

    // The destination on this machine; empty when DestPath is not acceptable.
    QString ResolvedDestPath() const;
    // The staged copy under Update/Product (or Update/Self for the updater's own files); empty
    // when DestPath would leave that folder.
    QString StagedPath(bool forSelf = false) const;
    // DestPath with every "\" turned into "/".
    QString UrlPath() const;
};

class TPackDoc
{
public:
    TPackDoc();
    ~TPackDoc();
    TPackDoc(const TPackDoc &) = delete;
    TPackDoc &operator=(const TPackDoc &) = delete;

    // Loads a manifest. On failure (missing file, bad XML, nesting deeper than any document may, a
    // non-numeric Size or ZipSize) returns false with a reason and keeps the previous document and
    // entries untouched. A document without a root element keeps the previous entries.
    bool Load(const QString &path, QString *error = nullptr);
    bool LoadFromBytes(const QByteArray &bytes, QString *error = nullptr);
    // Rewrites the File elements from the list and writes the file atomically (its folder is
    // created when missing).
    bool Save(const QString &path, QString *error = nullptr);
    QByteArray SaveToBytes();

    TFile *Add();
    void ClearEntries();
    TFile *Find(const QString &name, const QString &destPath) const;

    int Count() const { return int(m_files.size()); }
    TFile *At(int i) const { return m_files.at(size_t(i)).get(); }
    const std::vector<std::unique_ptr<TFile>> &Files() const { return m_files; }

    QString ProductInsideName() const;
    void SetProductInsideName(const QString &name);
    QString ProductVer() const;

private:
    void initEmpty();
    void writeFiles();

    pugi::xml_document m_doc;
    std::vector<std::unique_ptr<TFile>> m_files;
};
