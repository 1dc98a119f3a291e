#pragma once
// The project catalogue behind the start page: the project files under the projects folder,
// grouped by category (the direct sub-folders), kept in a user-visible order per category
// (".ord" files), and the file operations of the start page. Also the two per-run settings
// objects: the navigation settings file and the list of recently opened projects.
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// Named text values about one project file.
class IProjectInfo
{
public:
    virtual ~IProjectInfo() = default;
    virtual QString GetValue(const QString &name) const = 0;
    virtual void SetValue(const QString &name, const QString &value) = 0; // ignores empty values
    virtual QString GetName() const = 0;
    virtual QString GetUrl() const = 0;
    virtual void SetName(const QString &value) = 0;
    virtual void SetUrl(const QString &value) = 0;
    virtual void MarkDrawn() = 0;
};

// The values of a project file on disk: "Url", "Ext", "Name", "CreateDate", "FileSize".
// A missing file gives no values.
class TProjectFileInfo : public IProjectInfo
{
public:
    TProjectFileInfo(const QString &folder, const QString &fileName);

    QString GetValue(const QString &name) const override;
    void SetValue(const QString &name, const QString &value) override;
    QString GetName() const override { return GetValue(QStringLiteral("Name")); }
    QString GetUrl() const override { return GetValue(QStringLiteral("Url")); }
    void SetName(const QString &value) override { SetValue(QStringLiteral("Name"), value); }
    void SetUrl(const QString &value) override { SetValue(QStringLiteral("Url"), value); }
    void MarkDrawn() override { ++m_drawn; }

    int drawnCount() const { return m_drawn; }

    // The text form of "CreateDate", and its reading back.
    static QString dateText(const class QDateTime &time);
    static class QDateTime parseDate(const QString &text, bool *ok = nullptr);

private:
    QMap<QString, QString> m_values;
    int m_drawn = 0;
};

// One catalogue entry.
class TProjectItem
{
public:
    TProjectItem(std::shared_ptr<IProjectInfo> info, const QString &relativePath);

    QString GetValue(const QString &name) const;
    QString GetName() const { return GetValue(QStringLiteral("Name")); }
    std::shared_ptr<IProjectInfo> GetInfo() const { return m_info; }
    void MarkDrawn();

    int sortIndex = -1;
    QString relativePath; // stored form below the root, e.g. 分类一\工程一.vdpk

private:
    std::shared_ptr<IProjectInfo> m_info;
};

using ProjectItemList = std::vector<std::unique_ptr<TProjectItem>>;

// The entries of one listing; owns them.
class TProjectCollection
{
public:
    explicit TProjectCollection(const QString &root = {}) : m_root(root) {}
    virtual ~TProjectCollection() = default;

    QString Root() const { return m_root; }
    TProjectItem *Item(int index) const;
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    int Add(std::unique_ptr<TProjectItem> item); // -1 for no item
    virtual void Changed() {}

private:
    QString m_root;
    ProjectItemList m_items;
};

class TProjectCollectionBuilder
{
public:
    explicit TProjectCollectionBuilder(const QString &root);
    virtual ~TProjectCollectionBuilder() = default;

    QString Root() const { return m_root; }
    virtual bool CollectItems(const QString &category, ProjectItemList *list) = 0;
    virtual bool GetCategories(QStringList *strings) = 0;
    virtual TProjectCollection *GetCollection(const QString &category) = 0;
    // The collection of the last listing, without listing anew.
    TProjectCollection *CurrentCollection() { return &m_collection; }

protected:
    QString m_root;
    TProjectCollection m_collection;
};

class TProjectFileCollectionBuilder : public TProjectCollectionBuilder
{
public:
    using TProjectCollectionBuilder::TProjectCollectionBuilder;

    bool CollectItems(const QString &category, ProjectItemList *list) override;
    bool GetCategories(QStringList *strings) override;
    TProjectCollection *GetCollection(const QString &category) override;

    virtual bool AcceptExt(const QString &extension) const;
    virtual bool AcceptFolder(const QString &folderName) const;

    // The order file of a category ("" = all projects).
    QString OrderFilePath(const QString &category) const;

protected:
    void ScanProjectFiles(const QString &folder, ProjectItemList *list);
    void ApplyOrder(ProjectItemList *list, const QString &category);
    void SaveOrderFile(const ProjectItemList &list, const QString &category);

private:
    void scanFolder(const QString &folder, ProjectItemList *list, QStringList *visited);
};

using BuilderFactory = std::function<std::unique_ptr<TProjectCollectionBuilder>(const QString &root)>;

// The catalogue the start page works with. Operations take the index of an entry of the
// current collection (the last GetCollection). Messages go to `parent`.
class TProjectNavigation
{
public:
    TProjectNavigation(const BuilderFactory &factory, const QString &root);

    TProjectCollectionBuilder *GetBuilder() const { return m_builder.get(); }
    QString Root() const { return m_root; }

    bool DeleteProjectFile(int index);
    bool CloneProject(int index, const QString &newName, QWidget *parent = nullptr);
    // Reads the file first, as opening does: one that does not read is refused with the reason.
    bool ImportProject(const QString &path, QWidget *parent = nullptr);
    bool ExportProject(int index, const QString &targetPath, QWidget *parent = nullptr);
    QString SuggestCopyName(int index) const;
    // Copies atomically, replacing the target. A failure (also a copy onto itself) is reported.
    static bool CopyProjectFile(const QString &source, const QString &target, QWidget *parent = nullptr);

    TProjectItem *item(int index) const;

private:
    QString m_root;
    std::unique_ptr<TProjectCollectionBuilder> m_builder;
};

// A project name that can stand as a file name here and on Windows installs.
bool IsValidProjectName(const QString &name);
// True when both paths name the same existing file (after resolving links).
bool IsSameFile(const QString &a, const QString &b);

// The navigation settings file "工程导航设置.cfg", held in memory for the run.
class TProjectNavigationCfg
{
public:
    explicit TProjectNavigationCfg(const QString &path, const QString &iconFolder);

    QStringList LoadIconNames();
    QString GetIconPath(const QString &iconName) const;
    int GetIconIndex(const QString &iconName) const;
    void SetIconIndex(const QString &iconName, int index);
    int GetProjectIconIndex(const QString &extension) const;
    int GetCategoryIconIndex(const QString &category) const;

    QString ReadSearchItems() const;
    QString ReadFilterItems() const;
    void WriteSearchItems(const QString &text);
    void WriteFilterItems(const QString &text);

    QString readValue(const QString &section, const QString &key) const;
    void writeValue(const QString &section, const QString &key, const QString &value);
    bool save(QString *error = nullptr) const;
    QString fileName() const { return m_path; }

private:
    struct Entry { QString key; QString value; bool hasValue = true; };
    struct Section { QString name; QList<Entry> entries; };
    const Section *findSection(const QString &name) const;

    QString m_path;
    QString m_iconFolder;
    QList<Section> m_sections;
    QStringList m_iconNames;
    QHash<QString, int> m_iconIndex;
};

// The recently opened projects "工程打开记录.dat": newest first, at most three.
class TProjectHistroy
{
public:
    explicit TProjectHistroy(const QString &path);

    void AddRecent(const QString &path);
    void GetRecent(QStringList *list) const;
    QStringList recent() const { return m_items; }
    bool save(QString *error = nullptr) const;

    static constexpr int MaxEntries = 3;

private:
    QString m_path;
    QStringList m_items;
};

// Per-run singletons, created on first use from the program folder of that moment.
TProjectNavigationCfg *NavigationCfg();
TProjectHistroy *ProjectHistory();
// Writes the files of the singletons that were created and frees them (end of the run).
void ReleaseNavigationSettings();
