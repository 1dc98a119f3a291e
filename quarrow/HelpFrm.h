#pragma once
// The program's own help window: the user guide (the HTML page the build makes from the guide's
// Markdown, kept in the program folder beside 操作指南.rtf) or the update notes (更新说明.txt as it
// stands), with a contents list made from the document's headings and a search that marks every
// match. It needs no program of the desktop: a machine without an RTF reader still shows the
// guide. One window serves the run; it is made on first use and kept when closed.
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTextDocument;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// A heading of a help document: its level (1 or 2), its text and the block it starts.
struct THelpHeading
{
    int level = 1;
    QString text;
    int block = 0;
};

// The headings of a document read from HTML (h1, h2).
QList<THelpHeading> HtmlHeadings(const QTextDocument &document);
// The headings of plain text: a line underlined by a line of "=" (level 1) or "-" (level 2).
QList<THelpHeading> PlainTextHeadings(const QString &text);

class THelpFrm : public QWidget
{
    Q_OBJECT
public:
    explicit THelpFrm(QWidget *parent = nullptr);

    // The run's help window, made on first use with `owner` as its parent (or null when none
    // exists yet and `owner` is null).
    static THelpFrm *instance(QWidget *owner = nullptr);

    // Loads the guide from its HTML page, or the notes from their text file, and shows the window
    // raised at the document's top; false with `error` set, the window unchanged, when the file
    // cannot be read.
    bool ShowGuide(const QString &path, QString *error);
    bool ShowNotes(const QString &path, QString *error);

    // Marks every match of `text` and selects the next one after the current one (or the one
    // before), wrapping at the document's end; the number of matches.
    int Find(const QString &text, bool backward = false);
    // Scrolls the heading of the contents item to the top of the page.
    void ShowSection(QTreeWidgetItem *item);

    QTreeWidget *tvContents;
    QTextBrowser *txtPage;
    QLineEdit *edtFind;
    QToolButton *btnFindPrev, *btnFindNext;
    QLabel *lblFindResult;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool readFile(const QString &path, QString *text, QString *error);
    void fillContents(const QList<THelpHeading> &headings);
    void presentAtTop();
    void markMatches(const QString &text);
    void followScroll();

    QString m_marked; // the text whose matches are marked
    QList<QTreeWidgetItem *> m_sections; // the contents' items in the document's order
};
