#pragma once
// The start page: lists the projects of the catalogue by category, searches and filters them,
// opens, creates, deletes, copies, imports and exports projects, restores a backup and offers
// the recently opened projects as links.
#include "ProjectNavigationClass.h"

#include <QDialog>
#include <QIcon>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPainter;
class QStyleOptionViewItem;
class QTextBrowser;
class QToolButton;
class QUrl;

class TfrmProjectNavigation : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProjectNavigation(QWidget *parent = nullptr);
    ~TfrmProjectNavigation() override;

    // Opens `path` from the start page: records it as recent, opens it and closes the page; a
    // missing file is reported and the page stays.
    void OpenFromNavigation(const QString &path);

    void LoadCategories();
    void RefreshProjectList();
    QString GetCurrentCategory() const;
    void SelectProjectByName(const QString &name);
    // The first row from `start` (-1: row 0) whose name contains `text` becomes the only
    // selected and the focused row; true when found.
    bool FindInList(const QString &text, int start);
    void BuildRecentPanel();

    // The recent-list markup for `paths` (the design text when there are none). Paths are
    // escaped, so a file name cannot change the markup.
    static QString RecentPanelText(const QStringList &paths);
    // Puts `text` first unless it already is (compared without regard to case).
    static void PushMru(const QString &text, QStringList *list);

    // Paints one project row; `row` is the row index in the list.
    void DrawProjectRow(QPainter *painter, const QStyleOptionViewItem &option, int row) const;

    // The rows shown: name and catalogue entry.
    int rowCount() const { return int(m_rows.size()); }
    TProjectItem *rowItem(int row) const;
    QString filterText() const { return m_filterText; }
    TProjectNavigation *navigation() const { return m_navigation.get(); }
    QString recentPanelText() const { return m_recentText; }
    QStringList mruItems(QComboBox *box) const;

    QAction *actOpen, *actNew, *actDelete, *actClone, *actExport, *actImport, *actImportBack, *actSearch, *actFilter;
    QComboBox *cbbSearchText = nullptr;
    QComboBox *cbbFilterText = nullptr;
    QListWidget *lvTypes = nullptr;
    QListWidget *lstProjects = nullptr;
    QLabel *statHelp0 = nullptr;
    QLabel *statHelp1 = nullptr;
    QTextBrowser *pnlToolsText = nullptr;
    QToolButton *btnMenuExit = nullptr;
    QMenu *pmProjects = nullptr;
    QWidget *pnlTypes = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createControls();
    void LoadMruLists();
    void SaveMruLists();
    void LoadIcons();
    void FillProjectList();
    void pushMruInto(QComboBox *box, const QString &text);
    int focusedEntry() const; // index of the focused row's entry in the collection, or -1

    void actOpenExecute();
    void actNewExecute();
    void actDeleteExecute();
    void actCloneExecute();
    void actExportExecute();
    void actImportExecute();
    void actImportBackExecute();
    void actSearchExecute();
    void actFilterExecute();
    void pnlToolsAnchorClick(const QUrl &url);

    struct Row { QString name; int entry; };

    QString m_root;
    std::unique_ptr<TProjectNavigation> m_navigation;
    QStringList m_categories;
    QList<Row> m_rows;
    QString m_filterText;
    QStringList m_recent;
    QString m_recentText;
    QList<QIcon> m_ilTypes;
    bool m_shown = false;
    bool m_searching = false;
    bool m_filtering = false;
    QPoint m_dragOffset;
    bool m_dragging = false;
    QWidget *m_client = nullptr;
};

// Creates the start page, shows it modally and frees it when it closes.
void ShowProjectNavigation();
