/*
 * Implements a floating special-characters palette that never takes focus and sends the chosen
 * text to whichever widget has focus. One shared palette is kept in g_palette and created by
 * ShowConstCharFrm. On its first showing it reads the groups through TConstChar and turns them
 * into tabs. A tab change or a change of panel width rebuilds the current tab's buttons, flowing
 * them left to right in rows. Hovering a button copies its text to the preview, clicking a button
 * or "插入(&I)" passes the text to SendText, and an application-wide key filter lets Escape close
 * the palette.
 */
#include "ConstCharFrm.h"

#include "ConstChar.h"
#include "ConstCharEditFrm.h"
#include "PendingFeatures.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Becomes null once the palette deletes itself on close (WA_DeleteOnClose), so the next
// ShowConstCharFrm builds a new one.
QPointer<TConstCharFrm> g_palette;

// Keys never reach the palette, which takes no focus: this watches them on their way to the
// sheet. While the palette is open, Escape is the palette's: it closes the palette and never
// reaches the sheet, whose edit (with the characters typed) stays.
class PaletteKeyWatch : public QObject
{
public:
    // Parented to the palette, so the filter object is destroyed with the palette and stops
    // filtering then.
    explicit PaletteKeyWatch(TConstCharFrm *palette) : QObject(palette), m_palette(palette) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses sent to widgets are examined; every other event passes on untouched.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Not while a dialog or a menu is up: their Escape is their own.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && m_palette->isVisible()
            && !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
            m_palette->close();
            // Returning true consumes the Escape, so the focused widget never receives it.
            return true;
        }
        return false;
    }

private:
    TConstCharFrm *m_palette;
};

// In pixels: the height of a row of buttons, the gap from the panel's edge, and the width added to
// each item's text width.
constexpr int ButtonHeight = 20;
constexpr int Margin = 2;
constexpr int ExtraWidth = 18;

} // namespace

void ShowConstCharFrm()
{
    // A palette that is still alive is reused; a closed one was deleted, so a fresh one is made
    // and reads the file again.
    if (!g_palette) {
        g_palette = new TConstCharFrm;
        // The palette belongs to the application: it goes when the program ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_palette.data(), &QObject::deleteLater);
    }
    g_palette->show();
    g_palette->raise();
}

TConstCharFrm *TConstCharFrm::instance()
{
    return g_palette.data();
}

TConstCharFrm::TConstCharFrm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ConstCharFrm"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Showing must not take activation from the widget being typed into, because SendText targets
    // whichever widget has focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("常用字符"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    setFont(font);
    setMinimumWidth(470);
    resize(470, 260);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tabChars"));
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    // A placeholder tab until loadFile replaces the tabs with the file's sections.
    m_tabs->addTab(QStringLiteral("常用字符"));

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pnlChars"));
    m_panel->setAutoFillBackground(true);
    QPalette panelColours = m_panel->palette();
    panelColours.setColor(QPalette::Window, QColor(255, 238, 230));
    m_panel->setPalette(panelColours);
    // The palette filters its panel's events so that it can re-flow the buttons when the panel is
    // resized.
    m_panel->installEventFilter(this);

    m_preview = new QLabel(QStringLiteral("Virelle"), this);
    m_preview->setObjectName(QStringLiteral("lblPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::Box);
    m_preview->setAutoFillBackground(true);
    QPalette white = m_preview->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_preview->setPalette(white);
    QFont big(QStringLiteral("宋体"));
    big.setPixelSize(32);
    m_preview->setFont(big);
    m_preview->setMinimumSize(120, 48);

    auto *insert = new QPushButton(QStringLiteral("插入(&I)"), this);
    insert->setObjectName(QStringLiteral("btnInsert"));
    insert->setFocusPolicy(Qt::NoFocus);
    // Inserts what the preview shows: the last hovered button's text, or the preview's starting
    // text before any hover.
    connect(insert, &QPushButton::clicked, this, [this] { SendText(m_preview->text()); });
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto *edit = new QLabel(QStringLiteral("<a href=\"edit\" style=\"color:#ff0000;\">编辑</a>"), this);
    edit->setObjectName(QStringLiteral("lblEdit"));
    edit->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &QLabel::linkActivated, this, [this] { editFile(); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_preview, 1);
    bottom->addSpacing(12);
    bottom->addWidget(insert);
    bottom->addWidget(cancel);
    bottom->addWidget(edit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_panel, 1);
    layout->addSpacing(6);
    layout->addLayout(bottom);

    connect(m_tabs, &QTabBar::currentChanged, this, [this] { layoutTab(); });
    qApp->installEventFilter(new PaletteKeyWatch(this));
}

TConstCharFrm::~TConstCharFrm() = default;

void TConstCharFrm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_chars is null only before the first load, so later showings keep the tabs already built.
    if (!m_chars)
        loadFile();   // first showing
}

void TConstCharFrm::loadFile()
{
    // The tabs become the file's groups.
    m_chars = std::make_unique<TConstChar>(QStringLiteral("ConstChar.ini"));
    // The current group's name is kept so the same tab can be selected again after a reload; if
    // that group is gone, the tab bar picks the current tab.
    const QString current = m_tabs->currentIndex() >= 0 ? m_tabs->tabText(m_tabs->currentIndex()) : QString();
    // Blocking currentChanged avoids a button layout for each tab removed or added; layoutTab runs
    // once at the end.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const QString &section : m_chars->Sections()) {
        m_tabs->addTab(section);
        if (section == current)
            m_tabs->setCurrentIndex(m_tabs->count() - 1);
    }
    layoutTab();
}

QList<QRect> TConstCharFrm::layoutButtons(const QStringList &items, const QFontMetrics &metrics, int panelWidth,
                                          QStringList *placed)
{
    QList<QRect> rects;
    // A button whose right edge would pass panelWidth - Margin starts a new row.
    const int usable = panelWidth - Margin;
    int x = Margin, y = Margin;
    for (const QString &item : items) {
        // Blank items get no button.
        if (item.trimmed().isEmpty())
            continue;
        const int w = metrics.horizontalAdvance(item) + ExtraWidth;
        // Only a button that is not first in its row wraps, so an item wider than the panel still
        // gets a row of its own. With panelWidth 470, usable is 468, and a 60-pixel button at x
        // 420 would end at 480, so it moves to x 2 and y grows by 20.
        if (x + w > usable && x > Margin) {
            y += ButtonHeight;
            x = Margin;
        }
        rects.append(QRect(x, y, w, ButtonHeight));
        // Skipped blank items shift indexes, so `placed` lists the items in the same order as the
        // rectangles.
        if (placed)
            placed->append(item);
        x += w;
    }
    return rects;
}

void TConstCharFrm::layoutTab()
{
    // The old buttons are deleted before new ones are built, and m_laidOutWidth records the width
    // they are laid out for.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_laidOutWidth = m_panel->width();
    // With no file loaded yet or no tab, the panel stays empty.
    if (!m_chars || m_tabs->currentIndex() < 0)
        return;
    QStringList placed;
    const QList<QRect> rects = layoutButtons(m_chars->Chars(m_tabs->tabText(m_tabs->currentIndex())),
                                             QFontMetrics(font()), m_panel->width(), &placed);
    for (int i = 0; i < rects.size(); ++i) {
        auto *button = new QToolButton(m_panel);
        button->setText(placed.at(i));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(rects.at(i));
        button->installEventFilter(this);
        const QString text = placed.at(i);
        // The item's text is captured by value, so each button sends its own text.
        connect(button, &QToolButton::clicked, this, [text] { SendText(text); });
        button->show();
        m_buttons.append(button);
    }
}

bool TConstCharFrm::eventFilter(QObject *watched, QEvent *event)
{
    // Only a change of width re-flows the buttons; a change of height alone keeps them.
    if (watched == m_panel && event->type() == QEvent::Resize && m_panel->width() != m_laidOutWidth)
        layoutTab();   // a wider or narrower palette re-flows its buttons
    else if (event->type() == QEvent::Enter) {
        // Hovering a character button shows its text large in the preview.
        if (auto *button = qobject_cast<QAbstractButton *>(watched))
            m_preview->setText(button->text());
    }
    return QWidget::eventFilter(watched, event);
}

void TConstCharFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TConstCharFrm::editFile()
{
    // Reloads only when the editor saved; a cancelled edit leaves the tabs as they were.
    if (EditConstCharFile(TConstChar::defaultFileName(), this))
        loadFile();   // the palette shows what was saved
}

void TConstCharFrm::SendText(const QString &text)
{
    QWidget *target = QApplication::focusWidget();
    // Nothing is sent when no widget has focus or the text is empty.
    if (!target || text.isEmpty())
        return;
    // Widgets that accept input methods get the text as one committed string, so an item of
    // several characters arrives in a single event.
    if (target->testAttribute(Qt::WA_InputMethodEnabled)) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(target, &commit);
        return;
    }
    // A widget without input-method support takes the text as typed keys.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    // A press with key code 0 that carries the text, then a matching release, so the receiver sees
    // a complete keystroke.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}
