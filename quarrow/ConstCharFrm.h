#pragma once
// The special-characters palette "常用字符": the groups of "ConstChar.ini" as tabs of buttons; a
// click types the character into the widget that has the keyboard focus, normally the sheet
// being edited. The palette never takes the focus itself, so the keys go on into the sheet; but
// while the palette is open, Escape closes it and never cancels the sheet's edit (the characters
// typed stay). At most one palette exists; it is made by ShowConstCharFrm (declared with the
// editor's other commands) and freed when it is closed.
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QTabBar;
class TConstChar;

class TConstCharFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TConstCharFrm(QWidget *parent = nullptr);
    ~TConstCharFrm() override;

    // The one palette, or nullptr.
    static TConstCharFrm *instance();

    // Types `text` into the focused widget of the program: the way typed characters arrive from
    // an input method, so the sheet starts or continues its in-cell edit. Nothing happens when no
    // widget has the focus.
    static void SendText(const QString &text);

    // Button places for the items of a tab: from (2, 2), each its text width plus 18 wide and 20
    // high, a new line 20 pixels lower at x = 2 when the usable width (panel width - 2) is passed.
    // Blank items get no button; `placed` receives the items that got one.
    static QList<QRect> layoutButtons(const QStringList &items, const QFontMetrics &metrics, int panelWidth,
                                      QStringList *placed);

    QTabBar *tabs() const { return m_tabs; }
    QWidget *buttonPanel() const { return m_panel; }
    QLabel *preview() const { return m_preview; }
    QList<QAbstractButton *> charButtons() const { return m_buttons; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadFile();
    void layoutTab();
    void editFile();

    std::unique_ptr<TConstChar> m_chars;
    QTabBar *m_tabs = nullptr;
    QWidget *m_panel = nullptr;
    QLabel *m_preview = nullptr;
    QList<QAbstractButton *> m_buttons;
    int m_laidOutWidth = -1;
};
