/*
 * Shows either an HTML guide or plain-text notes in one text browser, beside a contents tree and a
 * find bar. readFile bounds and decodes the file; ShowGuide or ShowNotes load it, fillContents
 * builds the tree from the headings, each item keeping its heading's block number, and
 * presentAtTop resets search marks, scroll and selection before showing the window. ShowSection
 * (tree to page) and followScroll (page to tree) both work through those stored block numbers.
 * markMatches remembers the marked text in m_marked so marks are rebuilt only for a new text, and
 * Find moves the selection to the next match, wrapping round.
 */
#include "HelpFrm.h"

#include "AppState.h"
#include "GbkText.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The guide is some tens of kilobytes; a file far larger is no help document.
constexpr qint64 kMaxHelpFile = 16 * 1024 * 1024;
// The item data role holding the block number of the item's heading; ShowSection and followScroll
// read it back.
constexpr int kBlockRole = Qt::UserRole;

// Becomes null when the window is destroyed, so instance then makes a new one.
QPointer<THelpFrm> g_help;

// A line made only of `mark` (at least three), blanks around it allowed.
bool isUnderline(const QString &line, QChar mark)
{
    const QString text = line.trimmed();
    // "===" and " ---- " pass; "==" is too short, and "=-=" fails because not every character is
    // the mark.
    return text.size() >= 3 && text.count(mark) == text.size();
}

} // namespace

QList<THelpHeading> HtmlHeadings(const QTextDocument &document)
{
    QList<THelpHeading> headings;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        // Only h1 and h2 blocks with visible text count; the block number lets the contents find
        // the heading again.
        if ((level == 1 || level == 2) && !block.text().trimmed().isEmpty())
            headings.append({level, block.text().trimmed(), block.blockNumber()});
    }
    return headings;
}

QList<THelpHeading> PlainTextHeadings(const QString &text)
{
    QList<THelpHeading> headings;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Stops before the last line, which has no line below it to underline it.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString title = lines.at(i).trimmed();
        if (title.isEmpty() || isUnderline(title, u'=') || isUnderline(title, u'-'))
            continue;
        // A line of "=" is tested before one of "-".
        if (isUnderline(lines.at(i + 1), u'='))
            headings.append({1, title, i});
        else if (isUnderline(lines.at(i + 1), u'-'))
            headings.append({2, title, i});
    }
    return headings;
}

THelpFrm::THelpFrm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    resize(980, 700);

    auto *findLabel = new QLabel(QStringLiteral("查找(&F):"), this);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setPlaceholderText(QStringLiteral("输入要查找的文字，按回车查找下一处"));
    edtFind->setClearButtonEnabled(true);
    findLabel->setBuddy(edtFind);
    btnFindPrev = new QToolButton(this);
    btnFindPrev->setObjectName(QStringLiteral("btnFindPrev"));
    btnFindPrev->setText(QStringLiteral("上一处"));
    btnFindPrev->setToolTip(QStringLiteral("查找上一处 (Shift+F3)"));
    btnFindNext = new QToolButton(this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setText(QStringLiteral("下一处"));
    btnFindNext->setToolTip(QStringLiteral("查找下一处 (F3)"));
    lblFindResult = new QLabel(this);
    lblFindResult->setObjectName(QStringLiteral("lblFindResult"));

    tvContents = new QTreeWidget(this);
    tvContents->setObjectName(QStringLiteral("tvContents"));
    tvContents->setHeaderLabel(QStringLiteral("目录"));
    tvContents->setRootIsDecorated(true);
    txtPage = new QTextBrowser(this);
    txtPage->setObjectName(QStringLiteral("txtPage"));
    // Links inside a help page lead nowhere outside it: nothing is handed to the desktop.
    txtPage->setOpenLinks(false);
    txtPage->document()->setDocumentMargin(12);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(tvContents);
    splitter->addWidget(txtPage);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 740});

    auto *findBar = new QHBoxLayout;
    findBar->addWidget(findLabel);
    findBar->addWidget(edtFind, 1);
    findBar->addWidget(btnFindPrev);
    findBar->addWidget(btnFindNext);
    findBar->addWidget(lblFindResult, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(findBar);
    layout->addWidget(splitter, 1);

    // Both click and activation (Enter on an item) jump to the section.
    connect(tvContents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { ShowSection(item); });
    connect(tvContents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { ShowSection(item); });
    connect(txtPage->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
    connect(edtFind, &QLineEdit::returnPressed, this, [this] { Find(edtFind->text()); });
    // Typing re-marks the matches at once; only Enter, F3 or the buttons move the selection.
    connect(edtFind, &QLineEdit::textChanged, this, [this](const QString &text) { markMatches(text); });
    connect(btnFindNext, &QToolButton::clicked, this, [this] { Find(edtFind->text()); });
    connect(btnFindPrev, &QToolButton::clicked, this, [this] { Find(edtFind->text(), true); });
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, [this] { Find(edtFind->text()); });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, [this] { Find(edtFind->text(), true); });
    auto *findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        edtFind->setFocus();
        edtFind->selectAll();
    });
    // Shift+Enter in the search field looks backwards.
    edtFind->installEventFilter(this);
}

THelpFrm *THelpFrm::instance(QWidget *owner)
{
    // The owner is used only when the window is made; later calls ignore it.
    if (!g_help)
        g_help = new THelpFrm(owner);
    return g_help;
}

bool THelpFrm::readFile(const QString &path, QString *text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取帮助文件“%1”：%2").arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    // Checked before readAll, so an oversized file is never read into memory.
    if (file.size() > kMaxHelpFile) {
        *error = QStringLiteral("帮助文件“%1”太大，不是有效的帮助文件。").arg(QFileInfo(path).fileName());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll can stop part way; the device's error tells a failed read from a short file.
    if (file.error() != QFile::NoError) {
        *error = QStringLiteral("无法读取帮助文件“%1”：%2").arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    // This build writes UTF-8; notes carried over from a Windows install are GBK.
    QStringDecoder utf8(QStringDecoder::Utf8);
    *text = utf8(bytes);
    // Any invalid UTF-8 sequence makes the whole file decode again as GBK.
    if (utf8.hasError())
        *text = Gbk::decode(bytes);
    return true;
}

bool THelpFrm::ShowGuide(const QString &path, QString *error)
{
    QString html;
    if (!readFile(path, &html, error))
        return false;
    setWindowTitle(QStringLiteral("操作指南 - %1").arg(ProductName()));
    // Set before setHtml, so relative references in the page resolve against the guide's own
    // folder.
    txtPage->document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    txtPage->setHtml(html);
    // Headings are read from the parsed document, since heading levels exist only after setHtml.
    fillContents(HtmlHeadings(*txtPage->document()));
    presentAtTop();
    return true;
}

bool THelpFrm::ShowNotes(const QString &path, QString *error)
{
    QString text;
    if (!readFile(path, &text, error))
        return false;
    // Done before both setPlainText and PlainTextHeadings, so line indices and block numbers come
    // from the same text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setWindowTitle(QStringLiteral("更新说明 - %1").arg(ProductName()));
    txtPage->setPlainText(text);
    fillContents(PlainTextHeadings(text));
    presentAtTop();
    return true;
}

bool THelpFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtFind && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return or keypad Enter with Shift searches backwards; consuming the event keeps
        // returnPressed from also searching forwards.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() & Qt::ShiftModifier) {
            Find(edtFind->text(), true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void THelpFrm::fillContents(const QList<THelpHeading> &headings)
{
    tvContents->clear();
    // Filled in document order, which followScroll's early break relies on.
    m_sections.clear();
    QTreeWidgetItem *chapter = nullptr;
    for (const THelpHeading &heading : headings) {
        // A level-2 heading before any level-1 becomes top level and the parent of following
        // level-2 headings; for 2"A", 1"B", 2"C", A and B are top level and C sits under B.
        QTreeWidgetItem *item = heading.level == 1 || !chapter ? new QTreeWidgetItem(tvContents)
                                                                 : new QTreeWidgetItem(chapter);
        if (heading.level == 1 || !chapter)
            chapter = item;
        item->setText(0, heading.text);
        item->setToolTip(0, heading.text);
        item->setData(0, kBlockRole, heading.block);
        m_sections.append(item);
    }
    tvContents->expandAll();
}

void THelpFrm::presentAtTop()
{
    // Clearing it forces markMatches to mark the new document even when the search text is
    // unchanged.
    m_marked.clear();
    markMatches(edtFind->text());
    txtPage->moveCursor(QTextCursor::Start);
    txtPage->verticalScrollBar()->setValue(0);
    if (QTreeWidgetItem *first = tvContents->topLevelItem(0))
        tvContents->setCurrentItem(first);
    show();
    // show alone does not restore a minimised window.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void THelpFrm::ShowSection(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QTextBlock block = txtPage->document()->findBlockByNumber(item->data(0, kBlockRole).toInt());
    // A block number outside the current document leaves the page as it is.
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    txtPage->setTextCursor(cursor);
    // The block's top in layout coordinates is used directly as the scroll value.
    const int top = int(txtPage->document()->documentLayout()->blockBoundingRect(block).top());
    txtPage->verticalScrollBar()->setValue(top);
    // Near the end the page cannot bring the heading to the top: the chosen item stays marked.
    tvContents->setCurrentItem(item);
}

// The contents mark the section whose heading was passed last at the top of the page.
void THelpFrm::followScroll()
{
    const int top = txtPage->verticalScrollBar()->value();
    QTextDocument *document = txtPage->document();
    // Starts at the first section, so a page scrolled above every heading still marks the first
    // one.
    QTreeWidgetItem *current = m_sections.value(0);
    for (QTreeWidgetItem *item : std::as_const(m_sections)) {
        const QTextBlock block = document->findBlockByNumber(item->data(0, kBlockRole).toInt());
        // Sections are in document order, so the first heading below the top ends the search; 4
        // pixels of slack count a heading scrolled exactly to the top as passed.
        if (!block.isValid() || document->documentLayout()->blockBoundingRect(block).top() > top + 4)
            break;
        current = item;
    }
    // Only a change of section moves the tree, so scrolling within a section does not keep
    // scrolling it.
    if (current && current != tvContents->currentItem()) {
        tvContents->setCurrentItem(current);
        tvContents->scrollToItem(current);
    }
}

// Every match on a light yellow ground; the current one is the page's selection.
void THelpFrm::markMatches(const QString &text)
{
    // Unchanged text keeps the existing marks and the result label.
    if (text == m_marked)
        return;
    m_marked = text;
    QList<QTextEdit::ExtraSelection> marks;
    if (!text.isEmpty()) {
        QTextDocument *document = txtPage->document();
        // Each search starts from the previous match, so matches never overlap; with no flags the
        // search ignores case.
        for (QTextCursor found = document->find(text); !found.isNull(); found = document->find(text, found)) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = found;
            mark.format.setBackground(QColor(255, 236, 139));
            marks.append(mark);
        }
        lblFindResult->setText(marks.isEmpty() ? QStringLiteral("找不到“%1”").arg(text)
                                               : QStringLiteral("共 %1 处").arg(marks.size()));
    } else {
        lblFindResult->clear();
    }
    // An empty list removes all marks.
    txtPage->setExtraSelections(marks);
}

int THelpFrm::Find(const QString &text, bool backward)
{
    markMatches(text);
    // The count is of the marks just made for this text, so Find returns it even when the
    // selection does not move.
    const int count = int(txtPage->extraSelections().size());
    if (text.isEmpty() || count == 0)
        return count;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextDocument *document = txtPage->document();
    // The current selection is the last match, so a forward search starts after it and a backward
    // one before it.
    QTextCursor found = document->find(text, txtPage->textCursor(), flags);
    if (found.isNull()) {
        // Past the end (or the start): go round.
        QTextCursor from(document);
        // Searches again from the document's start (forwards) or end (backwards).
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document->find(text, from, flags);
    }
    if (!found.isNull()) {
        txtPage->setTextCursor(found);
        txtPage->ensureCursorVisible();
    }
    // Returns the match count, not whether the selection moved.
    return count;
}
