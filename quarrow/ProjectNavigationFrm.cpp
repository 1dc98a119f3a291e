/*
 * A frameless start-page dialog that shows project categories on the left, the projects of the
 * chosen category in the middle and the actions and recently opened projects on the right. The
 * catalogue comes from a TProjectNavigation created in the constructor. Each refresh asks its
 * builder for the collection of the selected category and keeps m_rows, the visible rows mapped to
 * entry indexes of that collection, so every row-based lookup goes back through CurrentCollection.
 * Search and filter texts are remembered in the combo boxes; they are read from the navigation
 * settings on construction and written back on destruction. Categories are listed on first show,
 * and opening or creating a project ends the dialog as Accepted.
 */
#include "ProjectNavigationFrm.h"

#include "AppManage.h"
#include "AppState.h"
#include "DelphiText.h"
#include "FileDialogs.h"
#include "MainFrm.h"
#include "MessageService.h"
#include "ProjectFileBuilder.h"
#include "ProjectFileRecover.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Caption of every message box this dialog shows.
const QString kCaption = QStringLiteral("提示");
// Head of the recent-projects panel; "idx:0" names the image that createControls registers in the
// text browser's document.
const QString kRecentHead = QStringLiteral("<IMG src=\"idx:0\"><B>最近打开的...</B><HR>");
// Height of every project row; DrawProjectRow fits the name line and the date and size line inside
// it.
constexpr int kRowHeight = 45;
// Height of the top band that paintEvent draws. The client panel starts below it, and
// mousePressEvent drags the window from it.
constexpr int kBandHeight = 56;

// Draws the project list's rows by handing each row number to the form's DrawProjectRow, and gives
// every row the fixed kRowHeight.
class TProjectRowDelegate : public QStyledItemDelegate
{
public:
    explicit TProjectRowDelegate(TfrmProjectNavigation *form) : QStyledItemDelegate(form), m_form(form) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_form->DrawProjectRow(painter, option, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The width follows the view. With uniform item sizes set on the list, this height holds
        // for all rows.
        return QSize(option.rect.width(), kRowHeight);
    }

private:
    TfrmProjectNavigation *m_form;
};

// Icon shown at the head of the recent panel, drawn as a 16-pixel pixmap.
QPixmap recentIcon()
{
    return GlyphIcon(QStringLiteral("近"), QColor(0xd9, 0x7a, 0x1c), 16).pixmap(16, 16);
}

} // namespace

// The order of steps matters: the root and navigation come first; createControls adds buttons for
// the actions; LoadMruLists fills the combo boxes; BuildRecentPanel writes into pnlToolsText.
// Categories are listed later, in showEvent.
TfrmProjectNavigation::TfrmProjectNavigation(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmProjectNavigation"));
    setWindowTitle(QStringLiteral("工程导航"));
    setFixedSize(792, 493);
    m_root = ProjectCatalogRoot();
    m_navigation = CreateProjectNavigation(m_root);

    createActions();
    createControls();
    LoadMruLists();
    BuildRecentPanel();
}

// Puts the combo box lists into the in-memory settings object; per the header,
// ReleaseNavigationSettings writes that object to its file.
TfrmProjectNavigation::~TfrmProjectNavigation()
{
    SaveMruLists();
}

// ---------------------------------------------------------------------------------------------

void TfrmProjectNavigation::createActions()
{
    // Builds one action owned by the form, with a 24-pixel glyph icon, a caption, and the same
    // hint as tooltip and status tip.
    auto make = [this](const char *name, const QString &caption, const QString &hint, const QString &glyph,
                       const QColor &color) {
        auto *action = new QAction(GlyphIcon(glyph, color, 24), caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        return action;
    };
    const QColor blue(0x2f, 0x6e, 0xba), green(0x3a, 0x8f, 0x4e), red(0xb8, 0x3b, 0x3b), orange(0xd9, 0x7a, 0x1c);
    actOpen = make("actOpen", QStringLiteral("打开工程"), QStringLiteral("打开工程"), QStringLiteral("开"), blue);
    actNew = make("actNew", QStringLiteral("新建工程"), QStringLiteral("新建工程"), QStringLiteral("建"), green);
    actDelete = make("actDelete", QStringLiteral("删除工程"), QStringLiteral("删除工程"), QStringLiteral("删"), red);
    actClone = make("actClone", QStringLiteral("更名复制"), QStringLiteral("复制工程"), QStringLiteral("复"), orange);
    actExport = make("actExport", QStringLiteral("工程导出"), QStringLiteral("导出工程"), QStringLiteral("出"), blue);
    actImport = make("actImport", QStringLiteral("工程导入"), QStringLiteral("导入工程"), QStringLiteral("入"), blue);
    actImportBack = make("actImportBack", QStringLiteral("导入备份"), QStringLiteral("导入备份"), QStringLiteral("备"), green);
    actSearch = make("actSearch", QStringLiteral("查找"), QStringLiteral("查找工程"), QStringLiteral("查"), blue);
    actFilter = make("actFilter", QStringLiteral("过滤"), QStringLiteral("过滤工程"), QStringLiteral("滤"), blue);

    connect(actOpen, &QAction::triggered, this, &TfrmProjectNavigation::actOpenExecute);
    connect(actNew, &QAction::triggered, this, &TfrmProjectNavigation::actNewExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmProjectNavigation::actDeleteExecute);
    connect(actClone, &QAction::triggered, this, &TfrmProjectNavigation::actCloneExecute);
    connect(actExport, &QAction::triggered, this, &TfrmProjectNavigation::actExportExecute);
    connect(actImport, &QAction::triggered, this, &TfrmProjectNavigation::actImportExecute);
    connect(actImportBack, &QAction::triggered, this, &TfrmProjectNavigation::actImportBackExecute);
    connect(actSearch, &QAction::triggered, this, &TfrmProjectNavigation::actSearchExecute);
    connect(actFilter, &QAction::triggered, this, &TfrmProjectNavigation::actFilterExecute);
}

void TfrmProjectNavigation::createControls()
{
    // Close button at the top right, inside the band; mousePressEvent does not drag in the
    // rightmost 60 pixels, so clicks there reach the button.
    btnMenuExit = new QToolButton(this);
    btnMenuExit->setObjectName(QStringLiteral("btnMenuExit"));
    btnMenuExit->setToolTip(QStringLiteral("关闭"));
    btnMenuExit->setText(QStringLiteral("✕"));
    btnMenuExit->setAutoRaise(true);
    btnMenuExit->setGeometry(width() - 44, 10, 32, 28);
    btnMenuExit->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; font-size: 16px; border: none; }"
        "QToolButton:hover { background: #c0392b; border-radius: 3px; }"));
    connect(btnMenuExit, &QToolButton::clicked, this, &QDialog::reject);

    // Working area below the band, with an 8-pixel margin on the sides and at the bottom.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("pnlClient"));
    m_client->setGeometry(8, kBandHeight, width() - 16, height() - kBandHeight - 8);
    m_client->setAutoFillBackground(true);
    QPalette palette = m_client->palette();
    palette.setColor(QPalette::Window, QColor(0xf4, 0xf6, 0xf9));
    m_client->setPalette(palette);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("请输入要查找的工程名称："), m_client));
    cbbSearchText = new QComboBox(m_client);
    cbbSearchText->setObjectName(QStringLiteral("cbbSearchText"));
    cbbSearchText->setEditable(true);
    cbbSearchText->setInsertPolicy(QComboBox::NoInsert);
    cbbSearchText->setMinimumWidth(180);
    // The box has the focus and hands keys to its line edit itself, past any filter there; it
    // would take Enter as choosing a remembered text only. Enter searches, from either.
    cbbSearchText->installEventFilter(this);
    cbbSearchText->lineEdit()->installEventFilter(this);
    // Choosing a remembered text from the drop-down also searches.
    connect(cbbSearchText, &QComboBox::activated, this, [this] { actSearch->trigger(); });
    searchRow->addWidget(cbbSearchText, 1);
    searchRow->addSpacing(16);
    searchRow->addWidget(new QLabel(QStringLiteral("输入过滤条件："), m_client));
    cbbFilterText = new QComboBox(m_client);
    cbbFilterText->setObjectName(QStringLiteral("cbbFilterText"));
    cbbFilterText->setEditable(true);
    cbbFilterText->setInsertPolicy(QComboBox::NoInsert);
    cbbFilterText->setMinimumWidth(150);
    // The filter runs on every change of the text: completing it from the remembered texts
    // would filter by a text the user never typed.
    cbbFilterText->setCompleter(nullptr);
    // editTextChanged fires on each keystroke and when a listed item is picked, so the list is
    // filtered as the user types.
    connect(cbbFilterText, &QComboBox::editTextChanged, this, [this] { actFilter->trigger(); });
    searchRow->addWidget(cbbFilterText, 1);

    pnlTypes = new QWidget(m_client);
    pnlTypes->setObjectName(QStringLiteral("pnlTypes"));
    auto *typesLayout = new QVBoxLayout(pnlTypes);
    typesLayout->setContentsMargins(0, 0, 0, 0);
    lvTypes = new QListWidget(pnlTypes);
    lvTypes->setObjectName(QStringLiteral("lvTypes"));
    lvTypes->setIconSize(QSize(32, 32));
    lvTypes->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTypes->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTypes->setSpacing(2);
    // Refreshes only once LoadCategories has finished; while it clears and fills this list,
    // m_shown is false.
    connect(lvTypes, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_shown)
            RefreshProjectList();
    });
    typesLayout->addWidget(lvTypes);
    pnlTypes->setFixedWidth(150);

    auto *pnlProjects = new QWidget(m_client);
    pnlProjects->setObjectName(QStringLiteral("pnlProjects"));
    auto *projectsLayout = new QVBoxLayout(pnlProjects);
    projectsLayout->setContentsMargins(0, 0, 0, 0);
    projectsLayout->setSpacing(0);
    lstProjects = new QListWidget(pnlProjects);
    lstProjects->setObjectName(QStringLiteral("lstProjects"));
    // Several rows can be selected, but the actions work on the current row only, through
    // focusedEntry.
    lstProjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstProjects->setUniformItemSizes(true);
    lstProjects->setItemDelegate(new TProjectRowDelegate(this));
    lstProjects->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double click opens the row, and so does Enter for a user at the keyboard alone.
    connect(lstProjects, &QListWidget::itemActivated, this, [this] { actOpen->trigger(); });
    // A click shows the entry's path in native form in the status area.
    connect(lstProjects, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (TProjectItem *entry = rowItem(lstProjects->row(item)))
            statHelp1->setText(QDir::toNativeSeparators(entry->GetValue(QStringLiteral("Url"))));
    });
    projectsLayout->addWidget(lstProjects, 1);
    auto *statHelp = new QWidget(pnlProjects);
    statHelp->setObjectName(QStringLiteral("statHelp"));
    auto *statLayout = new QHBoxLayout(statHelp);
    statLayout->setContentsMargins(2, 2, 2, 2);
    statHelp0 = new QLabel(statHelp);
    statHelp0->setFixedWidth(80);
    statHelp0->setFrameShape(QFrame::Panel);
    statHelp0->setFrameShadow(QFrame::Sunken);
    statHelp1 = new QLabel(statHelp);
    statHelp1->setFrameShape(QFrame::Panel);
    statHelp1->setFrameShadow(QFrame::Sunken);
    statHelp1->setMinimumWidth(10);
    // Folder and file names are shown as they are, never read as markup.
    statHelp0->setTextFormat(Qt::PlainText);
    statHelp1->setTextFormat(Qt::PlainText);
    statHelp1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statLayout->addWidget(statHelp0);
    statLayout->addWidget(statHelp1, 1);
    projectsLayout->addWidget(statHelp);

    // Context menu for the project list; the click position comes in viewport coordinates, so it
    // is mapped to global coordinates before the menu pops up.
    pmProjects = new QMenu(this);
    pmProjects->setObjectName(QStringLiteral("pmProjects"));
    pmProjects->addActions({actOpen, actDelete, actNew, actImport, actExport, actClone, actImportBack});
    connect(lstProjects, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmProjects->popup(lstProjects->viewport()->mapToGlobal(pos)); });

    auto *pnlTools = new QWidget(m_client);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setFixedWidth(170);
    auto *toolsLayout = new QVBoxLayout(pnlTools);
    toolsLayout->setContentsMargins(6, 0, 0, 0);
    toolsLayout->setSpacing(2);
    auto *start = new QLabel(QStringLiteral("开始工作"), pnlTools);
    QFont bold = start->font();
    bold.setBold(true);
    start->setFont(bold);
    toolsLayout->addWidget(start);
    for (QAction *action : {actOpen, actNew, actDelete, actClone, actExport, actImport, actImportBack}) {
        auto *button = new QToolButton(pnlTools);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(20, 20));
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        toolsLayout->addWidget(button);
    }
    // The browser follows no links itself; a click goes to pnlToolsAnchorClick, which opens the
    // project.
    pnlToolsText = new QTextBrowser(pnlTools);
    pnlToolsText->setObjectName(QStringLiteral("pnlToolsText"));
    pnlToolsText->setOpenLinks(false);
    pnlToolsText->setOpenExternalLinks(false);
    pnlToolsText->setFrameShape(QFrame::NoFrame);
    pnlToolsText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pnlToolsText->viewport()->setAutoFillBackground(false);
    // Registered before BuildRecentPanel calls setHtml, so the head's idx:0 image resolves.
    pnlToolsText->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("idx:0")), recentIcon());
    connect(pnlToolsText, &QTextBrowser::anchorClicked, this, &TfrmProjectNavigation::pnlToolsAnchorClick);
    toolsLayout->addSpacing(6);
    toolsLayout->addWidget(pnlToolsText, 1);

    auto *body = new QHBoxLayout;
    body->setSpacing(6);
    body->addWidget(pnlTypes);
    body->addWidget(pnlProjects, 1);
    body->addWidget(pnlTools);

    auto *clientLayout = new QVBoxLayout(m_client);
    clientLayout->setContentsMargins(8, 8, 8, 8);
    clientLayout->addLayout(searchRow);
    clientLayout->addLayout(body, 1);
}

// ---------------------------------------------------------------------------------------------

void TfrmProjectNavigation::paintEvent(QPaintEvent *)
{
    // Paints the blue gradient band with the dialog title; the product name follows at x=120 in a
    // smaller, translucent font.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x24, 0x5a, 0x9e));
    gradient.setColorAt(1, QColor(0x16, 0x38, 0x66));
    painter.fillRect(rect(), gradient);
    QFont font = this->font();
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(20, 0, width() - 100, kBandHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("工程导航"));
    font.setPixelSize(12);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 170));
    painter.drawText(QRect(120, 0, width() - 200, kBandHeight), Qt::AlignVCenter | Qt::AlignLeft, ProductName());
}

// startSystemMove lets the window system drag the window. Where that fails, a manual drag keeps
// the offset of the press from the frame's corner. Example: a press at global (500,300) with the
// frame at (400,250) stores (100,50); a move to (520,310) places the window at (420,260).
void TfrmProjectNavigation::mousePressEvent(QMouseEvent *event)
{
    // The band above the working area moves the window, as a title bar would.
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && pos.y() < kBandHeight && pos.x() < width() - 60) {
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QDialog::mousePressEvent(event);
}

void TfrmProjectNavigation::mouseMoveEvent(QMouseEvent *event)
{
    // Any move without the left button ends a manual drag.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    m_dragging = false;
    QDialog::mouseMoveEvent(event);
}

bool TfrmProjectNavigation::eventFilter(QObject *watched, QEvent *event)
{
    // Enter or Return in the search box or its line edit runs the search and is consumed, so the
    // combo box never sees it.
    if ((watched == cbbSearchText || watched == cbbSearchText->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            actSearch->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The categories are listed on the first show only; m_shown stays true after LoadCategories, so
// later shows keep the list.
void TfrmProjectNavigation::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    LoadCategories();
}

// ---------------------------------------------------------------------------------------------

QStringList TfrmProjectNavigation::mruItems(QComboBox *box) const
{
    // The texts of the box's drop-down items, in list order.
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

void TfrmProjectNavigation::LoadMruLists()
{
    // Blocked before filling: adding the first item to an empty combo box sets its text, which
    // would run the filter with a remembered entry while the box is shown empty.
    const QSignalBlocker blockSearch(cbbSearchText), blockFilter(cbbFilterText);
    // Each setting holds one comma text, split here into the remembered entries.
    cbbSearchText->addItems(Delphi::commaTextSplit(NavigationCfg()->ReadSearchItems()));
    cbbFilterText->addItems(Delphi::commaTextSplit(NavigationCfg()->ReadFilterItems()));
    // No index and an empty edit text, so both boxes start blank with their lists still available.
    cbbSearchText->setCurrentIndex(-1);
    cbbSearchText->setEditText(QString());
    cbbFilterText->setCurrentIndex(-1);
    cbbFilterText->setEditText(QString());
}

void TfrmProjectNavigation::SaveMruLists()
{
    NavigationCfg()->WriteSearchItems(Delphi::commaTextJoin(mruItems(cbbSearchText)));
    NavigationCfg()->WriteFilterItems(Delphi::commaTextJoin(mruItems(cbbFilterText)));
}

// Prepends the text unless the first entry already matches it under sameText. Only the first entry
// is compared, and there is no length limit. Example: ["ab","cd"] with "cd" pushed becomes
// ["cd","ab","cd"].
void TfrmProjectNavigation::PushMru(const QString &text, QStringList *list)
{
    if (!list->isEmpty() && Delphi::sameText(list->first(), text))
        return;
    list->prepend(text);
}

// Tells whether PushMru added the text by comparing the list's size before and after; only then is
// the same text inserted at the top of the box.
void TfrmProjectNavigation::pushMruInto(QComboBox *box, const QString &text)
{
    QStringList items = mruItems(box);
    const int before = int(items.size());
    PushMru(text, &items);
    if (items.size() == before)
        return;
    // Changing the drop-down list must leave the text being typed as it is.
    const QSignalBlocker blocker(box);
    const QString edit = box->currentText();
    const int cursor = box->lineEdit()->cursorPosition();
    // Inserting at index 0 mirrors the prepend in PushMru.
    box->insertItem(0, text);
    box->setCurrentIndex(-1);
    box->setEditText(edit);
    box->lineEdit()->setCursorPosition(cursor);
}

// An empty list gives the head and four line breaks. Otherwise each path becomes a link whose
// target is the path and whose text is the name without its last suffix, both HTML-escaped.
// Example: "D:/p/a.b.vdpk" shows as "a.b".
QString TfrmProjectNavigation::RecentPanelText(const QStringList &paths)
{
    if (paths.isEmpty())
        return kRecentHead + QStringLiteral("<BR><BR><BR><BR>");
    QString text = kRecentHead;
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).completeBaseName();
        text += QStringLiteral("<BR><A href=\"%1\">%2</A>").arg(path.toHtmlEscaped(), name.toHtmlEscaped());
    }
    return text;
}

void TfrmProjectNavigation::BuildRecentPanel()
{
    // m_recent is kept so a clicked link can be matched back to its stored path.
    ProjectHistory()->GetRecent(&m_recent);
    m_recentText = RecentPanelText(m_recent);
    pnlToolsText->setHtml(m_recentText);
}

void TfrmProjectNavigation::pnlToolsAnchorClick(const QUrl &url)
{
    // The document hands the target over as a URL; match it back to the exact stored path.
    for (const QString &path : std::as_const(m_recent)) {
        // Comparing QUrl(path) with the clicked URL finds the exact stored text; if no path
        // matches, the URL's own text is opened.
        if (QUrl(path) == url) {
            OpenFromNavigation(path);
            return;
        }
    }
    OpenFromNavigation(url.toString());
}

// ---------------------------------------------------------------------------------------------

void TfrmProjectNavigation::LoadIcons()
{
    // Icons are taken in the order of the configured names, and files that are missing or
    // unreadable are skipped, so the stored indexes stay dense. Example: names a, b, c with b
    // missing give a→0 and c→1.
    TProjectNavigationCfg *cfg = NavigationCfg();
    m_ilTypes.clear();
    for (const QString &name : cfg->LoadIconNames()) {
        const QString path = cfg->GetIconPath(name);
        if (!QFileInfo(path).isFile())
            continue;
        const QIcon icon(path);
        if (icon.isNull())
            continue;
        m_ilTypes.append(icon);
        cfg->SetIconIndex(name, int(m_ilTypes.size()) - 1);
    }
}

void TfrmProjectNavigation::LoadCategories()
{
    // m_shown is turned off while the category list is cleared and filled, so the selection signal
    // does not refresh on each change.
    m_shown = false; // no refresh per added item
    LoadIcons();
    lvTypes->clear();
    m_navigation->GetBuilder()->GetCategories(&m_categories);
    // The category column is shown only when there is more than one category.
    pnlTypes->setVisible(m_categories.size() > 1);
    const QIcon folder = GlyphIcon(QStringLiteral("类"), QColor(0x3a, 0x8f, 0x4e), 32);
    for (const QString &name : std::as_const(m_categories)) {
        auto *item = new QListWidgetItem(name, lvTypes);
        const int image = NavigationCfg()->GetCategoryIconIndex(name);
        // A configured icon index is used only when it is within m_ilTypes; otherwise the folder
        // glyph is shown.
        item->setIcon(image >= 0 && image < m_ilTypes.size() ? m_ilTypes[image] : folder);
    }
    m_shown = true;
    // Selecting the first row may already refresh through the selection signal; the explicit
    // refresh below also covers an empty category list.
    if (lvTypes->count() > 0)
        lvTypes->setCurrentRow(0);
    RefreshProjectList();
    if (lstProjects->isVisible())
        lstProjects->setFocus();
}

// Returns an empty category when nothing is selected or when the caption is one of the
// all-projects captions; the header uses an empty category for all projects.
QString TfrmProjectNavigation::GetCurrentCategory() const
{
    const QList<QListWidgetItem *> selected = lvTypes->selectedItems();
    if (selected.isEmpty())
        return {};
    const QString caption = selected.first()->text();
    if (caption == QStringLiteral("所有") || caption == QStringLiteral("所有工程") || caption == QStringLiteral("*"))
        return {};
    return caption;
}

void TfrmProjectNavigation::RefreshProjectList()
{
    // The current row number, not the project, is kept across the refill. It is used again only if
    // it is still in range; otherwise row 0 is used. Example: with row 5 remembered and a filter
    // that leaves 3 rows, row 0 is selected.
    const int remembered = lstProjects->currentRow();
    const QString category = GetCurrentCategory();
    statHelp1->setText(QDir::toNativeSeparators(m_root + QLatin1Char('/') + category));
    FillProjectList();
    statHelp0->setText(QStringLiteral("工程数: %1").arg(m_rows.size()));
    if (m_rows.isEmpty())
        return;
    const int row = remembered >= 0 && remembered < m_rows.size() ? remembered : 0;
    lstProjects->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Names are compared in upper case with m_filterText, which actFilterExecute has already trimmed
// and uppercased. Each row keeps its collection index, so rows map back after filtering. Example:
// entries A, B, C with B filtered out give rows (A,0) and (C,2).
void TfrmProjectNavigation::FillProjectList()
{
    TProjectCollection *collection = m_navigation->GetBuilder()->GetCollection(GetCurrentCategory());
    m_rows.clear();
    for (int i = 0; i < collection->Count(); ++i) {
        const QString name = collection->Item(i)->GetName();
        if (!m_filterText.isEmpty() && !Delphi::upperCase(name).contains(m_filterText))
            continue;
        m_rows.append(Row{name, i});
    }
    lstProjects->clear();
    for (const Row &row : std::as_const(m_rows))
        (new QListWidgetItem(row.name, lstProjects))->setToolTip(row.name);
}

// Reads the collection of the last listing through CurrentCollection, so painting and clicks never
// list the files again.
TProjectItem *TfrmProjectNavigation::rowItem(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return m_navigation->GetBuilder()->CurrentCollection()->Item(m_rows[row].entry);
}

// -1 when there is no current row; each action passes this to m_navigation->item.
int TfrmProjectNavigation::focusedEntry() const
{
    const int row = lstProjects->currentRow();
    if (row < 0 || row >= m_rows.size())
        return -1;
    return m_rows[row].entry;
}

// Selects the first row whose name equals the given name exactly; nothing happens when none does.
void TfrmProjectNavigation::SelectProjectByName(const QString &name)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].name == name) {
            lstProjects->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            lstProjects->setFocus();
            return;
        }
    }
}

// Finds a case-sensitive substring from start to the end of the list, without wrapping;
// actSearchExecute does the wrap.
bool TfrmProjectNavigation::FindInList(const QString &text, int start)
{
    for (int row = start < 0 ? 0 : start; row < m_rows.size(); ++row) {
        if (m_rows[row].name.contains(text, Qt::CaseSensitive)) {
            lstProjects->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

// Paints the background, a two-line dotted separator and the selection frame first, so rows
// without an entry still get drawn.
void TfrmProjectNavigation::DrawProjectRow(QPainter *painter, const QStyleOptionViewItem &option, int row) const
{
    TProjectItem *entry = rowItem(row);
    const QRect r = option.rect;
    const bool focused = option.state & QStyle::State_HasFocus;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();

    QRect fill = r;
    // The focused row's fill reaches 2 pixels above and below its rectangle.
    if (focused)
        fill.adjust(0, -2, 0, 2);
    painter->fillRect(fill, lstProjects->palette().base());
    QPen dotted(QColor(222, 215, 214), 1, Qt::DotLine);
    painter->setPen(dotted);
    painter->drawLine(fill.left(), fill.bottom() - 1, fill.right(), fill.bottom() - 1);
    dotted.setColor(Qt::white);
    painter->setPen(dotted);
    painter->drawLine(fill.left(), fill.bottom(), fill.right(), fill.bottom());
    if (selected) {
        painter->setBrush(QColor(241, 241, 241));
        painter->drawRect(fill.adjusted(0, 0, -1, -1));
    }
    if (!entry) {
        painter->restore();
        return;
    }
    // Counts the draws on the entry's info object.
    entry->MarkDrawn();

    const int imageWidth = 32;
    const QString ext = entry->GetValue(QStringLiteral("Ext"));
    const int image = NavigationCfg()->GetProjectIconIndex(ext);
    // Entries whose extension has no loaded icon get the glyph icon.
    const QIcon icon = image >= 0 && image < m_ilTypes.size() ? m_ilTypes[image]
                                                               : GlyphIcon(QStringLiteral("工"), QColor(0x2f, 0x6e, 0xba), 32);
    // The 32-pixel icon is scaled to 28 pixels and placed 8 pixels below the row's top.
    painter->drawPixmap(r.left() + 1, r.top() + 8, icon.pixmap(imageWidth, imageWidth).scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    QFont nameFont(QStringLiteral("宋体"));
    nameFont.setPixelSize(16); // 12 points on the 96 dpi screens the rows were laid out for
    nameFont.setBold(selected);
    painter->setFont(nameFont);
    painter->setPen(selected ? QColor(255, 102, 0) : QColor(Qt::black));
    const QRect nameRect(QPoint(r.left() + imageWidth + 10, r.top() + 8), QPoint(r.right() - 3, r.bottom() - 3));
    // One line only: a wrapped name would run over the date line below it in the 45-pixel
    // row. A name cut short shows whole in the row's tooltip.
    const QString name = QFontMetrics(nameFont).elidedText(m_rows[row].name, Qt::ElideRight, nameRect.width());
    painter->drawText(nameRect, Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop, name);
    // The text height of the name's font, not its line spacing: CJK fallback fonts space lines
    // widely, and the second line must stay inside the 45-pixel row.
    const int nameHeight = QFontInfo(nameFont).pixelSize();

    QFont detailFont(QStringLiteral("Roman"));
    detailFont.setPixelSize(11);
    painter->setFont(detailFont);
    painter->setPen(QColor(114, 114, 114));
    bool ok = false;
    // A missing or unreadable CreateDate is shown as the current time.
    QDateTime created = TProjectFileInfo::parseDate(entry->GetValue(QStringLiteral("CreateDate")), &ok);
    if (!ok)
        created = QDateTime::currentDateTime();
    const QString date = created.toString(QStringLiteral("yy-MM-dd hh:mm:ss"));
    // The second line starts 6 pixels below the name. Example: a row top of 90 with a 16-pixel
    // name gives 90+8+16+6 = 120, and the baseline sits at 120 plus the ascent.
    const int top = r.top() + 8 + nameHeight + 6;
    const QFontMetrics metrics(detailFont);
    const int left = nameRect.left();
    painter->drawText(QPoint(left, top + metrics.ascent()), date);
    // The file size follows the date, 5 pixels after it.
    painter->drawText(QPoint(left + metrics.horizontalAdvance(date) + 5, top + metrics.ascent()),
                      entry->GetValue(QStringLiteral("FileSize")));
    painter->restore();
}

// ---------------------------------------------------------------------------------------------

void TfrmProjectNavigation::OpenFromNavigation(const QString &path)
{
    // A missing file is reported and the dialog stays open. Otherwise the dialog is hidden, the
    // path is added to the history, the project is opened and the dialog ends as Accepted.
    if (!QFileInfo(path).isFile()) {
        Messages::ask(this, QStringLiteral("文件 %1 不存在！").arg(path), kCaption, Messages::Icon::Information,
                      Messages::Ok);
        return;
    }
    hide();
    ProjectHistory()->AddRecent(path);
    GetAppManage()->OpenProject(path);
    done(QDialog::Accepted);
}

void TfrmProjectNavigation::actOpenExecute()
{
    if (TProjectItem *entry = m_navigation->item(focusedEntry()))
        OpenFromNavigation(entry->GetValue(QStringLiteral("Url")));
}

void TfrmProjectNavigation::actNewExecute()
{
    // The dialog is hidden before the new project is created, and it ends as Accepted.
    hide();
    GetAppManage()->CreateProject(true);
    done(QDialog::Accepted);
}

void TfrmProjectNavigation::actDeleteExecute()
{
    const int index = focusedEntry();
    TProjectItem *entry = m_navigation->item(index);
    if (!entry)
        return;
    const QString url = entry->GetValue(QStringLiteral("Url"));
    // A project open in the program is not deleted; the list is refreshed only after a confirmed
    // and successful delete.
    if (GetAppManage()->IsProjectOpen(url)) {
        TAppManage::ReportProjectOpen(this, url);
        return;
    }
    const Messages::Button answer =
        Messages::ask(this, QStringLiteral("是否删除工程?\n") + entry->GetName(), kCaption, Messages::Icon::Question,
                      Messages::Yes | Messages::No, Messages::Yes);
    if (answer == Messages::Yes && m_navigation->DeleteProjectFile(index))
        RefreshProjectList();
}

void TfrmProjectNavigation::actCloneExecute()
{
    const int index = focusedEntry();
    if (!m_navigation->item(index))
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("dlgCloneName"));
    input.setWindowTitle(QStringLiteral("复制工程"));
    input.setLabelText(QStringLiteral("请输入新的工程名称"));
    input.setOkButtonText(QStringLiteral("确定"));
    input.setCancelButtonText(QStringLiteral("取消"));
    // The input box starts with the name SuggestCopyName gives. CloneProject takes the typed name
    // and reports its own failures to this dialog.
    input.setTextValue(m_navigation->SuggestCopyName(index));
    if (Messages::execDialog(&input) != QDialog::Accepted)
        return;
    if (m_navigation->CloneProject(index, input.textValue(), this))
        RefreshProjectList();
}

void TfrmProjectNavigation::actExportExecute()
{
    const int index = focusedEntry();
    TProjectItem *entry = m_navigation->item(index);
    if (!entry)
        return;
    QFileDialog dialog(this, QStringLiteral("导出工程"));
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("抢修工程文件(*.vdpk)"));
    dialog.setDefaultSuffix(QStringLiteral("vdpk"));
    dialog.selectFile(entry->GetName());
    if (FileDialogs::exec(dialog, QStringLiteral("vdpk")) != QDialog::Accepted)
        return;
    QString target = dialog.selectedFiles().value(0);
    if (target.isEmpty())
        return;
    // A target without a suffix gets ".vdpk". Example: "D:/out/x" becomes "D:/out/x.vdpk". An open
    // project at the target is refused before export.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".vdpk");
    if (GetAppManage()->IsProjectOpen(target)) {
        TAppManage::ReportProjectOpen(this, target);
        return;
    }
    m_navigation->ExportProject(index, target, this);
}

void TfrmProjectNavigation::actImportExecute()
{
    QFileDialog dialog(this, QStringLiteral("导入工程"));
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("可导入工程文件(*.vdpk *.bak)"));
    dialog.setDefaultSuffix(QStringLiteral("vdpk"));
    if (FileDialogs::exec(dialog, QStringLiteral("vdpk")) != QDialog::Accepted)
        return;
    const QString source = dialog.selectedFiles().value(0);
    if (source.isEmpty())
        return;
    // The root path of the same file name is built only to refuse an import over a project that is
    // open.
    const QString target = m_root + QLatin1Char('/') + QFileInfo(source).fileName();
    if (GetAppManage()->IsProjectOpen(target)) {
        TAppManage::ReportProjectOpen(this, target);
        return;
    }
    if (m_navigation->ImportProject(source, this))
        RefreshProjectList();
}

// RunProjectFileRecover yields the backup, its restore target and the project name. After the
// restore the categories are listed again, since the project may belong to a folder that was not
// listed yet, and the restored name is selected.
void TfrmProjectNavigation::actImportBackExecute()
{
    QString source, target, name;
    if (!RunProjectFileRecover(this, &source, &target, &name))
        return;
    if (GetAppManage()->IsProjectOpen(target)) {
        TAppManage::ReportProjectOpen(this, target);
        return;
    }
    QString error;
    if (!RestoreBackup(source, target, &error)) {
        Messages::ask(this, error, kCaption, Messages::Icon::Warning, Messages::Ok);
        return;
    }
    LoadCategories();
    SelectProjectByName(name);
}

void TfrmProjectNavigation::actSearchExecute()
{
    // m_searching stops a nested call while a search runs.
    if (m_searching)
        return;
    const QString text = cbbSearchText->currentText();
    if (text.isEmpty())
        return;
    m_searching = true;
    pushMruInto(cbbSearchText, text);
    // The search starts below the current row and wraps to the top once if nothing is found below.
    // Example: with row 3 current and a match only at row 1, rows 4 onward fail, then the pass
    // from 0 finds row 1. A start of 0 has already covered the whole list.
    const int start = lstProjects->currentRow() + 1;
    if (!FindInList(text, start) && start != 0)
        FindInList(text, 0);
    m_searching = false;
}

void TfrmProjectNavigation::actFilterExecute()
{
    // m_filtering stops a nested call; the text is trimmed and uppercased before it is remembered
    // and applied.
    if (m_filtering)
        return;
    m_filtering = true;
    m_filterText = Delphi::upperCase(Delphi::trim(cbbFilterText->currentText()));
    pushMruInto(cbbFilterText, m_filterText);
    RefreshProjectList();
    m_filtering = false;
}

// ---------------------------------------------------------------------------------------------

void ShowProjectNavigation()
{
    // Runs modally over the main form. The form is destroyed on return, and its destructor puts
    // the remembered texts back into the settings.
    TfrmProjectNavigation form(frmMain);
    Messages::execDialog(&form);
}
