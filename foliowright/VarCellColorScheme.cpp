/*
 * Builds the colour-scheme dialog for variable cells around one chosen colour, m_color. The
 * standard-colour grid, the three RGB spin boxes and the colour dialog all feed that colour, and
 * the grid, the spin boxes and the preview panel all show it. Every source goes through
 * SetCurrentColor, which stores the colour without alpha and updates the other widgets with their
 * signals blocked, so an update never loops back into SpinChanged or colorPicked. The constructor
 * loads the stored colour and hint flag from Global. Confirm writes both and closes unless the
 * write reports an error text.
 */
#include "VarCellColorScheme.h"

#include "Global.h"
#include "MessageService.h"
#include "NumberEdit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both Window and Button roles get the colour, so it shows whichever role the widget's style
// paints from; autoFillBackground is what makes a plain QFrame paint its Window colour at all.
void paintSwatch(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    pal.setColor(QPalette::Button, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TColorGrid::TColorGrid(QWidget *parent) : QWidget(parent)
{
    // Entries are laid out 8 per row: entry i goes to row i / 8, column i % 8, so entry 9, pure
    // red, lands at row 1, column 1.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    const QList<QColor> colors = StandardColors();
    for (int i = 0; i < colors.size(); ++i) {
        auto *entry = new QToolButton(this);
        entry->setObjectName(QStringLiteral("clrEntry%1").arg(i));
        entry->setCheckable(true);
        entry->setFixedSize(22, 22);
        entry->setToolTip(QStringLiteral("%1，%2，%3").arg(colors[i].red()).arg(colors[i].green()).arg(colors[i].blue()));
        // The entry's colour comes from its style sheet, not its palette; a checked entry gets a
        // 3px black border, which is the only visible mark of the selection.
        entry->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #808080; }"
                                            "QToolButton:checked { border: 3px solid #000000; }")
                                 .arg(colors[i].name()));
        const QColor color = colors[i];
        // A click toggles the checkable entry, so clicking an already checked entry would uncheck
        // it; SetMarked re-checks it and unchecks all others, keeping at most one marked.
        connect(entry, &QToolButton::clicked, this, [this, color] {
            SetMarked(color);
            Q_EMIT colorPicked(color);
        });
        grid->addWidget(entry, i / 8, i % 8);
        m_entries << entry;
    }
}

// Built anew on each call; the list index is the entry index used by SetMarked, MarkedIndex and
// Entry.
QList<QColor> TColorGrid::StandardColors()
{
    // clBlack .. clWhite in the order of the platform's colour grid.
    return {QColor(0, 0, 0),       QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(128, 128, 0),
            QColor(0, 0, 128),     QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
            QColor(192, 192, 192), QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
            QColor(0, 0, 255),     QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255)};
}

void TColorGrid::SetMarked(const QColor &color)
{
    // QColor(color.rgb()) drops alpha and any other colour spec, so the comparison with the plain
    // RGB list works; a colour not in the list gives -1, no i equals it, and every entry ends up
    // unchecked.
    const int index = int(StandardColors().indexOf(QColor(color.rgb())));
    for (int i = 0; i < m_entries.size(); ++i) {
        // Blocked so the programmatic check state change sends no signal to any listener.
        const QSignalBlocker blocker(m_entries[i]);
        m_entries[i]->setChecked(i == index);
    }
}

// Returns the first checked entry, or -1 when the current colour is not a standard one.
int TColorGrid::MarkedIndex() const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->isChecked())
            return i;
    return -1;
}

QToolButton *TColorGrid::Entry(int index) const
{
    // QList::value gives nullptr for an index outside 0..15 instead of asserting.
    return m_entries.value(index);
}

// ---------------------------------------------------------------------------------------------

TVarCellColorSchemeFrm::TVarCellColorSchemeFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VarCellColorSchemeFrm"));
    setWindowTitle(QStringLiteral("变量格背景色的颜色方案"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *pages = new QTabWidget(this);
    auto *page = new QWidget(pages);
    pages->addTab(page, QStringLiteral("自定义"));

    clrgrdStandardColors = new TColorGrid(page);
    clrgrdStandardColors->setObjectName(QStringLiteral("clrgrdStandardColors"));
    btnMore = new QPushButton(QStringLiteral("更多..."), page);
    btnMore->setObjectName(QStringLiteral("btnMore"));

    // Each box covers one colour channel, 0..255.
    auto spin = [page](const char *name) {
        auto *box = new QSpinBox(page);
        box->setObjectName(QLatin1String(name));
        box->setRange(0, 255);
        return box;
    };
    pbspndtRed = spin("pbspndtRed");
    pbspndtGreen = spin("pbspndtGreen");
    pbspndtBlue = spin("pbspndtBlue");

    auto *preview = new QGroupBox(QStringLiteral("预览"), page);
    pnlCurColor = new QFrame(preview);
    pnlCurColor->setObjectName(QStringLiteral("pnlCurColor"));
    pnlCurColor->setFrameShape(QFrame::StyledPanel);
    pnlCurColor->setFrameShadow(QFrame::Sunken);
    pnlCurColor->setMinimumSize(120, 60);
    pnlCurColor->setToolTip(QStringLiteral("双击选择更多颜色"));
    // The filter routes a double click on the preview to PickMoreColor in eventFilter.
    pnlCurColor->installEventFilter(this);
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(pnlCurColor);

    auto *standard = new QHBoxLayout;
    standard->addWidget(clrgrdStandardColors);
    standard->addStretch(1);
    standard->addWidget(btnMore, 0, Qt::AlignBottom);
    auto *rgb = new QHBoxLayout;
    for (const auto &[caption, box] : {std::pair{"红:", pbspndtRed}, std::pair{"绿:", pbspndtGreen},
                                       std::pair{"蓝:", pbspndtBlue}}) {
        auto *label = new QLabel(QString::fromUtf8(caption), page);
        label->setBuddy(box);
        rgb->addWidget(label);
        rgb->addWidget(box);
    }
    rgb->addStretch(1);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(QStringLiteral("标准颜色:"), page));
    pageLayout->addLayout(standard);
    pageLayout->addWidget(new QLabel(QStringLiteral("RGB 配置（默认的是 247，150，70）: "), page));
    pageLayout->addLayout(rgb);
    pageLayout->addWidget(preview);

    chkAutoHint = new QCheckBox(QStringLiteral("导入 Excel 文件前自动提醒"), this);
    chkAutoHint->setObjectName(QStringLiteral("chkAutoHint"));
    // The hint check box goes in at index 0, left of the OK and Cancel buttons in the same row.
    QHBoxLayout *buttons = okCancelButtons(this, &btnOK, &btnCancel);
    buttons->insertWidget(0, chkAutoHint);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);

    connect(clrgrdStandardColors, &TColorGrid::colorPicked, this, &TVarCellColorSchemeFrm::SetCurrentColor);
    // Any single box change rebuilds the whole colour from all three boxes in SpinChanged.
    for (QSpinBox *box : {pbspndtRed, pbspndtGreen, pbspndtBlue})
        connect(box, &QSpinBox::valueChanged, this, &TVarCellColorSchemeFrm::SpinChanged);
    connect(btnMore, &QPushButton::clicked, this, &TVarCellColorSchemeFrm::PickMoreColor);
    connect(btnOK, &QPushButton::clicked, this, &TVarCellColorSchemeFrm::Confirm);

    // Loading through SetCurrentColor puts grid, spin boxes and preview in step with the stored
    // colour from the start.
    SetCurrentColor(Global::ReadVarCellColor());
    chkAutoHint->setChecked(Global::ReadVarCellAutoHint());
}

void TVarCellColorSchemeFrm::SetCurrentColor(const QColor &color)
{
    // Stored without alpha, so later grid lookups and the settings write see a plain RGB colour.
    m_color = QColor(color.rgb());
    clrgrdStandardColors->SetMarked(m_color);
    for (const auto &[box, value] : {std::pair{pbspndtRed, m_color.red()}, std::pair{pbspndtGreen, m_color.green()},
                                     std::pair{pbspndtBlue, m_color.blue()}}) {
        // Without the blocker, setValue would fire SpinChanged, which calls SetCurrentColor again
        // with half-updated boxes.
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
    paintSwatch(pnlCurColor, m_color);
}

void TVarCellColorSchemeFrm::SpinChanged()
{
    // For example, boxes at 247, 150 and 70 give that colour; it is not in the standard list, so
    // the grid shows no mark.
    SetCurrentColor(Global::MakeRGB(pbspndtRed->value(), pbspndtGreen->value(), pbspndtBlue->value()));
}

void TVarCellColorSchemeFrm::PickMoreColor()
{
    // The dialog opens on the current colour, so cancelling or accepting unchanged keeps it.
    QColorDialog dialog(m_color, this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    // Qt's own, as the file dialogs: a desktop's native one needs the GLib event loop.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Only an accepted, valid colour replaces m_color; Cancel leaves every widget as it was.
    if (Messages::execDialog(&dialog) == QDialog::Accepted && dialog.currentColor().isValid())
        SetCurrentColor(dialog.currentColor());
}

bool TVarCellColorSchemeFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlCurColor && event->type() == QEvent::MouseButtonDblClick) {
        PickMoreColor();
        // The double click is consumed here so the frame does no further handling of it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TVarCellColorSchemeFrm::Confirm()
{
    QString error;
    // A false return with an empty error text still closes the dialog; only a reported error text
    // keeps it open.
    if (!Global::WriteVarCellSettings(m_color, chkAutoHint->isChecked(), &error) && !error.isEmpty()) {
        // The settings file is there but could not be rewritten: the user must not believe
        // the colour was kept.
        Messages::warning(this, QStringLiteral("变量格的颜色方案没有保存：%1").arg(error));
        return;
    }
    accept();
}
