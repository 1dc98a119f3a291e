#include "EditorSheetPane.h"

#include "AppConfig.h"
#include "CellTypes.h"
#include "Choicery.h"
#include "DelphiText.h"
#include "EditorModel.h"
#include "ExportExcel.h"
#include "MessageService.h"
#include "PendingFeatures.h"
#include "SelectedCustomDateFrm.h"
#include "TCell.h"
#include "ThemeIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <cstdlib>

using namespace cellctrl;

namespace {

constexpr int DefaultBackupSeconds = 600;
constexpr int KeyLeft = 37;

// What is typed into these could never be saved, so their keys are refused and the user told why.
const QString kTemplateRefusal = QStringLiteral("模板不能直接填写，请先用“新建表格”建立表格。");
const QString kExampleRefusal = QStringLiteral("范例只供参考，不能修改。");
const QString kUnreadableRefusal = QStringLiteral("此表格的内容无法读取，不能修改。");

// An editable box whose drop-down list is made when it first drops down: setEditable(true) would
// also build the list's window (view, scrollers, delegate) with every pane, most never opened.
void makeEditable(QComboBox *box)
{
    box->setLineEdit(new QLineEdit(box));
}

// The line menu: caption and what it draws.
enum LineCommand { LineAll, LineOuter, LineTop, LineBottom, LineLeft, LineRight, LineDiagDown,
                   LineDiagUp, LineClear };

struct LineMenuEntry {
    LineCommand command;
    const char *objectName;
    const char *caption;
};

const LineMenuEntry LineMenu[] = {
    {LineAll, "actLineAll", "所有框线"},
    {LineOuter, "actLineOuter", "外侧框线"},
    {LineTop, "actLineTop", "上框线"},
    {LineBottom, "actLineBottom", "下框线"},
    {LineLeft, "actLineLeft", "左框线"},
    {LineRight, "actLineRight", "右框线"},
    {LineDiagDown, "actLineDiagDown", "斜下框线"},
    {LineDiagUp, "actLineDiagUp", "斜上框线"},
    {LineClear, "actLineNone", "无框线"},
};

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// A font size as the size box shows it: a cell without its own size (0) is shown at the
// control's default of 10.
QString sizeText(int size) { return size == 0 ? QStringLiteral("10") : QString::number(size); }

// Context menu captions shared by the sections.
const char *const CutCaption = "剪切(&T)";
const char *const CopyCaption = "复制(&C)";
const char *const PasteCaption = "粘贴(&P)";
const char *const FormatCaption = "单元格格式(&C)...";
const char *const EditCaption = "编辑表格(&E)...";

} // namespace

int ReadAutoBackupInterval(const QString &appConfigPath)
{
    int seconds = DefaultBackupSeconds;
    for (const QString &value : AppConfig::ReadSettings(appConfigPath, QStringLiteral("自动备份时间间隔"))) {
        const int number = Delphi::strToIntDef(value, 0);
        if (number > 0)
            seconds = number;
    }
    return seconds;
}

int AutoBackupIntervalSeconds()
{
    return ReadAutoBackupInterval(AppConfig::Path());
}

struct TEditorSheetPane::Private {
    IEditorHost *host = nullptr;

    QRadioButton *rbMB = nullptr;
    QRadioButton *rbFL = nullptr;
    QComboBox *zoom = nullptr;
    QAction *actCustomChar = nullptr;

    QToolBar *toolbar1 = nullptr;
    QToolBar *toolbar2 = nullptr;
    QAction *undo = nullptr;
    QAction *redo = nullptr;
    QComboBox *lineStyle = nullptr;
    QComboBox *fontName = nullptr;
    QComboBox *fontSize = nullptr;
    QAction *bold = nullptr, *italic = nullptr, *underline = nullptr, *wrap = nullptr;
    QAction *alignLeft = nullptr, *alignCenter = nullptr, *alignRight = nullptr;
    QAction *alignTop = nullptr, *alignMiddle = nullptr, *alignBottom = nullptr;

    QStackedWidget *notebook = nullptr;
    TCell *pen = nullptr;
    TCell *demo = nullptr;
    TCell *printer = nullptr;                       // made on first use: hidden, only for printing
    QWidget *moreX = nullptr;                       // the page that holds it
    QTimer *autoBack = nullptr;

    int tag = -1;
    bool exampleMode = false;       // the mode the shown sheet was loaded in
    bool toolbarsOn = true;
    QString lastSaveError;
};

TEditorSheetPane::TEditorSheetPane(IEditorHost *host, QWidget *parent) : QWidget(parent), d(new Private)
{
    d->host = host;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildTopBar();
    buildToolbars();

    d->notebook = new QStackedWidget(this);
    d->notebook->setObjectName(QStringLiteral("SheetNotebook"));
    d->pen = new TCell;
    d->pen->setObjectName(QStringLiteral("CellForMoban"));
    d->pen->SetLockedCellsReadOnly(1);   // a clerk must not overwrite the form's fixed texts
    // A picture that would make the table too large to save is refused when it is inserted.
    d->pen->SetWorkbookSizeLimit(MaxInflatedSheetSize,
                                 QStringLiteral("图片没有插入：") + SheetSaveError(SheetSaveResult::TooLarge));
    // Until a table is loaded the editing control holds none.
    d->pen->SetEditRefusal(kTemplateRefusal);
    d->demo = new TCell;
    d->demo->setObjectName(QStringLiteral("clDemo"));
    d->demo->SetEditRefusal(kExampleRefusal);
    auto *info = new QWidget;
    info->setObjectName(QStringLiteral("InfoPage"));
    auto *moreX = new QWidget;
    moreX->setObjectName(QStringLiteral("MoreX"));
    d->moreX = moreX;
    // Both sheet controls make their views when first shown (or asked for them), so a pane that
    // is never shown does not build them.
    d->notebook->addWidget(d->pen);
    d->notebook->addWidget(d->demo);
    d->notebook->addWidget(info);
    d->notebook->addWidget(moreX);
    // Nothing is selected yet: a window shown while its project is read shows the empty page,
    // not a sheet control made and painted for nothing.
    d->notebook->setCurrentWidget(info);

    layout->addWidget(d->toolbar1);
    layout->addWidget(d->toolbar2);
    layout->addWidget(d->notebook, 1);

    d->autoBack = new QTimer(this);
    d->autoBack->setObjectName(QStringLiteral("tmAutoBack"));
    connect(d->autoBack, &QTimer::timeout, this, [this] { onAutoBackupTick(); });

    connectCells();
    EnableFormatToolbars(false);
}

TEditorSheetPane::~TEditorSheetPane()
{
    // The controls may still report (selection, focus) while they go; they must find the pane
    // whole, so they go before its state.
    while (!children().isEmpty())
        delete children().constFirst();
    delete d;
}

void TEditorSheetPane::buildTopBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("TopBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("显示的表格:"), bar));
    d->rbMB = new QRadioButton(QStringLiteral("模板或用户文件"), bar);
    d->rbMB->setObjectName(QStringLiteral("rbMB"));
    d->rbMB->setChecked(true);
    d->rbFL = new QRadioButton(QStringLiteral("范例"), bar);
    d->rbFL->setObjectName(QStringLiteral("rbFL"));
    row->addWidget(d->rbMB);
    row->addWidget(d->rbFL);
    // clicked, not toggled: a mode set by the selection handling must not save and reload.
    connect(d->rbMB, &QRadioButton::clicked, this, [this] { onModeClicked(false); });
    connect(d->rbFL, &QRadioButton::clicked, this, [this] { onModeClicked(true); });

    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("显示比例:"), bar));
    d->zoom = new QComboBox(bar);
    d->zoom->setObjectName(QStringLiteral("ComboBox1"));
    d->zoom->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
                       QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%")});
    d->zoom->setCurrentIndex(2);
    connect(d->zoom, &QComboBox::activated, this, [this](int index) {
        const QString entry = d->zoom->itemText(index);
        const double percent = entry.left(entry.indexOf(QLatin1Char('%'))).toDouble();
        if (percent > 0)
            d->pen->SetScale(d->pen->GetCurSheet(), percent / 100.0);
    });
    row->addWidget(d->zoom);

    d->actCustomChar = new QAction(QStringLiteral("专业字符"), this);
    d->actCustomChar->setObjectName(QStringLiteral("actCustomChar"));
    d->actCustomChar->setToolTip(QStringLiteral("常用字符"));
    connect(d->actCustomChar, &QAction::triggered, this, [] { ShowConstCharFrm(); });
    auto *charButton = new QToolButton(bar);
    charButton->setDefaultAction(d->actCustomChar);
    charButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(charButton);
    row->addStretch(1);

    static_cast<QVBoxLayout *>(layout())->addWidget(bar);
}

void TEditorSheetPane::buildToolbars()
{
    auto addAction = [this](QToolBar *bar, const char *name, const char *caption, auto slot,
                            bool checkable = false) {
        auto *action = new QAction(text(caption), this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(text(caption));
        action->setCheckable(checkable);
        // Born off, as the pane starts with the toolbars off: switching each shown button off
        // afterwards costs more than making it so.
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, slot);
        bar->addAction(action);
        return action;
    };

    // --- toolbar 1: clipboard, history, lines, protection, inserts
    d->toolbar1 = new QToolBar(this);
    d->toolbar1->setObjectName(QStringLiteral("FormatToolbar1"));
    d->toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    d->toolbar1->setEnabled(false);
    QToolBar *t1 = d->toolbar1;
    addAction(t1, "actCut", "剪切", [this] {
        int c1, r1, c2, r2;
        d->pen->GetSelectRange(c1, r1, c2, r2);
        d->pen->CutRange(c1, r1, c2, r2);
    });
    addAction(t1, "actCopy", "复制", [this] {
        int c1, r1, c2, r2;
        d->pen->GetSelectRange(c1, r1, c2, r2);
        d->pen->CopyRange(c1, r1, c2, r2);
    });
    addAction(t1, "actPaste", "粘贴", [this] { d->pen->Paste(d->pen->GetCurCol(), d->pen->GetCurRow(), 0, 1, 1); });
    addAction(t1, "actFormatPainter", "格式刷", [this] { d->pen->FormatPainter(); });
    t1->addSeparator();
    d->undo = addAction(t1, "TB_Undo", "撤消", [this] {
        UpdateUndoRedoState();
        d->pen->Undo();
        UpdateUndoRedoState();
        // A format taken back must not stay pressed on the toolbars.
        UpdateFormatState();
    });
    d->redo = addAction(t1, "TB_Redo", "重做", [this] {
        UpdateUndoRedoState();
        d->pen->Redo();
        UpdateUndoRedoState();
        UpdateFormatState();
    });
    t1->addSeparator();
    d->lineStyle = new QComboBox(t1);
    d->lineStyle->setObjectName(QStringLiteral("cboBorderWidthType"));
    // One insertion of the whole list: each single one is announced to the box's model users.
    d->lineStyle->addItems(cellctrl::lineStyleBoxItems());
    d->lineStyle->setCurrentIndex(0);
    t1->addWidget(d->lineStyle);

    auto *lineMenu = new QMenu(this);
    lineMenu->setObjectName(QStringLiteral("LineMenu"));
    for (const LineMenuEntry &entry : LineMenu) {
        QAction *action = lineMenu->addAction(text(entry.caption));
        action->setObjectName(QLatin1String(entry.objectName));
        const int command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] { drawLines(command); });
    }
    auto *drawLine = new QAction(QStringLiteral("画线"), this);
    drawLine->setObjectName(QStringLiteral("actDrawLine"));
    drawLine->setToolTip(QStringLiteral("画线"));
    drawLine->setMenu(lineMenu);
    connect(drawLine, &QAction::triggered, this, [this] { drawLines(LineAll); });
    t1->addAction(drawLine);
    if (auto *button = qobject_cast<QToolButton *>(t1->widgetForAction(drawLine)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    t1->addSeparator();
    addAction(t1, "actLock", "加锁", [this] {
        forEachTargetCell([this](int col, int row, int sheet) { d->pen->SetCellInputMode(col, row, sheet, InputLocked); });
    });
    addAction(t1, "actUnlock", "解锁", [this] {
        forEachTargetCell([this](int col, int row, int sheet) { d->pen->SetCellInputMode(col, row, sheet, InputEditable); });
    });
    t1->addSeparator();
    addAction(t1, "actSeal", "印章", [this] { InsertSealFromPicker(d->host ? d->host->OwnerWindow() : this, d->pen); });
    addAction(t1, "actHyperlink", "超级链接", [this] { d->pen->HyperlinkDialog(); });
    addAction(t1, "actInsertPicture", "插入图片", [this] { d->pen->InsertPictureDialog(); });
    addAction(t1, "actDeleteBackground", "删除背景图", [this] {
        d->pen->SetCellImage(d->pen->GetCurCol(), d->pen->GetCurRow(), d->pen->GetCurSheet(), -1, 0, 0, 0);
    });
    addAction(t1, "actSpecialChar", "特殊字符", [this] { d->pen->SpecialCharDialog(); });
    addAction(t1, "actExportExcel", "Excel", [this] {
        QString name;
        if (d->host && d->host->Model() && d->host->SelectedTableId() >= 0)
            name = d->host->Model()->Project()->GetFileNodeName(d->host->SelectedTableId());
        ExportTableToExcel(d->host ? d->host->OwnerWindow() : this, d->pen, name);
    });

    // The form's names of the two buttons that other units refer to.
    for (auto [actionName, buttonName] : {std::pair{"actSeal", "ToolButton30"}, {"actExportExcel", "ToolButton3"}})
        if (QWidget *button = t1->widgetForAction(findChild<QAction *>(QLatin1String(actionName))))
            button->setObjectName(QLatin1String(buttonName));

    // --- toolbar 2: font, colours, wrap, alignment
    d->toolbar2 = new QToolBar(this);
    d->toolbar2->setObjectName(QStringLiteral("FormatToolbar2"));
    d->toolbar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    d->toolbar2->setEnabled(false);
    QToolBar *t2 = d->toolbar2;
    d->fontName = new QComboBox(t2);
    d->fontName->setObjectName(QStringLiteral("Combo_FontName"));
    d->fontName->setToolTip(QStringLiteral("字体"));
    makeEditable(d->fontName);
    d->fontName->setInsertPolicy(QComboBox::NoInsert);
    d->fontName->setMaxVisibleItems(12);
    d->fontName->addItems(QFontDatabase::families());
    d->fontName->setEditText(QStringLiteral("宋体"));
    d->fontName->setMinimumContentsLength(10);
    t2->addWidget(d->fontName);
    d->fontSize = new QComboBox(t2);
    d->fontSize->setObjectName(QStringLiteral("Combo_Fontsize"));
    d->fontSize->setToolTip(QStringLiteral("字号"));
    makeEditable(d->fontSize);
    d->fontSize->setInsertPolicy(QComboBox::NoInsert);
    QStringList sizes;
    for (int size : {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        sizes << QString::number(size);
    d->fontSize->addItems(sizes);
    d->fontSize->setEditText(QStringLiteral("10"));
    d->fontSize->setMinimumContentsLength(3);
    t2->addWidget(d->fontSize);
    // The boxes apply when the entry is committed (Enter or a pick from the list), never on each
    // keystroke: typing "12" must not set size 1 on the way, and UpdateFormatState writing the
    // boxes must not write back into the cells.
    connect(d->fontName, &QComboBox::activated, this, [this] { applyFontName(); });
    connect(d->fontSize, &QComboBox::activated, this, [this] { applyFontSize(); });
    // A user's keys reach the box, which hands them to its text field directly (past any filter
    // there); a test may send them to the text field itself.
    for (QComboBox *box : {d->fontName, d->fontSize}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }

    t2->addSeparator();
    d->bold = addAction(t2, "actBold", "粗体", [this] { applyFontStyle(); }, true);
    d->italic = addAction(t2, "actItalic", "斜体", [this] { applyFontStyle(); }, true);
    d->underline = addAction(t2, "actUnderline", "下划线", [this] { applyFontStyle(); }, true);
    t2->addSeparator();
    addAction(t2, "actBackColor", "背景色", [this] { applyColor(true); });
    addAction(t2, "actTextColor", "前景色", [this] { applyColor(false); });
    d->wrap = addAction(t2, "actWrap", "拆行显示", [this] {
        const int style = d->wrap->isChecked() ? TextWrap : TextNormal;
        forEachTargetCell([this, style](int col, int row, int sheet) { d->pen->SetCellTextStyle(col, row, sheet, style); });
    }, true);
    t2->addSeparator();
    d->alignLeft = addAction(t2, "actAlignLeft", "居左", [this] { applyHorizontalAlign(); }, true);
    d->alignCenter = addAction(t2, "actAlignCenter", "水平居中", [this] { applyHorizontalAlign(); }, true);
    d->alignRight = addAction(t2, "actAlignRight", "居右", [this] { applyHorizontalAlign(); }, true);
    t2->addSeparator();
    d->alignTop = addAction(t2, "actAlignTop", "居上", [this] { applyVerticalAlign(); }, true);
    d->alignMiddle = addAction(t2, "actAlignMiddle", "垂直居中", [this] { applyVerticalAlign(); }, true);
    d->alignBottom = addAction(t2, "actAlignBottom", "居下", [this] { applyVerticalAlign(); }, true);
    // Grouped: at most one button of a group is down, and all may be up.
    for (auto group : {std::array{d->alignLeft, d->alignCenter, d->alignRight},
                       std::array{d->alignTop, d->alignMiddle, d->alignBottom}}) {
        auto *actionGroup = new QActionGroup(this);
        actionGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (QAction *action : group)
            actionGroup->addAction(action);
    }

    // Pictures with the captions as tooltips keep both bars within a laptop's width.
    static const std::pair<const char *, const char *> kIcons[] = {
        {"actCut", "edit-cut"}, {"actCopy", "edit-copy"}, {"actPaste", "edit-paste"},
        {"actFormatPainter", "gnumeric-brush"}, {"TB_Undo", "edit-undo"}, {"TB_Redo", "edit-redo"},
        {"actDrawLine", "format-border-set-all"}, {"actLock", "object-locked"}, {"actUnlock", "object-unlocked"},
        {"actSeal", "quarrow-seal"}, {"actHyperlink", "insert-link"}, {"actInsertPicture", "insert-image"},
        {"actDeleteBackground", "quarrow-background-remove"}, {"actSpecialChar", "format-text-symbol"},
        {"actExportExcel", "document-export-table"}, {"actBold", "format-text-bold"},
        {"actItalic", "format-text-italic"}, {"actUnderline", "format-text-underline"},
        {"actBackColor", "format-fill-color"}, {"actTextColor", "format-text-color"}, {"actWrap", "text-wrap"},
        {"actAlignLeft", "format-justify-left"}, {"actAlignCenter", "format-justify-center"},
        {"actAlignRight", "format-justify-right"}, {"actAlignTop", "format-align-vertical-top"},
        {"actAlignMiddle", "format-align-vertical-center"}, {"actAlignBottom", "format-align-vertical-bottom"}};
    for (auto [actionName, iconName] : kIcons)
        for (QToolBar *bar : {d->toolbar1, d->toolbar2})
            if (QAction *action = findChild<QAction *>(QLatin1String(actionName)); action && bar->actions().contains(action))
                SetActionIcon(bar, action, QLatin1String(iconName));
}

void TEditorSheetPane::connectCells()
{
    TCell *pen = d->pen;
    connect(pen, &TCell::OnChangeCell, this, [this] { UpdateUndoRedoState(); });
    // A cell change is announced while its undo step is still open; the history is complete
    // only when the workbook reports the finished change.
    connect(pen->workbook(), &Workbook::changed, this, [this] { UpdateUndoRedoState(); });
    // A load or a new table's clean state drops the history without a change of cells.
    connect(pen, &TCell::historyMoved, this, [this] { UpdateUndoRedoState(); });
    // The selection moves by mouse and by keyboard alike: both re-read the toolbars.
    connect(pen, &TCell::OnSelChanged, this, [this] {
        UpdateUndoRedoState();
        UpdateFormatState();
    });
    connect(pen, &TCell::OnSheetChanged, this, [this] {
        UpdateUndoRedoState();
        UpdateFormatState();
        syncZoomBox();
    });
    connect(pen, &TCell::OnMouseLClick, this, [this] { UpdateFormatState(); });
    pen->connectAllowEditCell(this, [this](int col, int row, int &approve) {
        UpdateUndoRedoState();
        // The calendar takes the edit of a date cell, unless a typed key begins it.
        if (PickCellDate(d->pen, col, row))
            approve = 0;
    });
    // A date typed into a date cell is read as a date, or refused with a message.
    pen->connectCommitCellEdit(this, [this](int col, int row, int sheet, QString &text, int &answer) {
        answer = CommitCellDate(d->pen, col, row, sheet, text);
    });
    connect(pen, &TCell::OnButtonCellClicked, this, [this](int col, int row, int sheet) { onButtonCell(col, row, sheet); });
    connect(pen, &TCell::OnMenuStart, this, [this](int col, int row, int section) { onMenuStart(col, row, section); });
    connect(pen, &TCell::OnMenuCommand, this, [this](int col, int row, int id) { onMenuCommand(col, row, id); });
    for (TCell *cell : {d->pen, d->demo}) {
        cell->connectKeyDown2(this, [this, cell](int col, int row, int, int key, int, int &approve) {
            onKeyDown(cell, col, row, key, approve);
        });
        connect(cell, &TCell::editRefused, this, &TEditorSheetPane::editRefused);
    }
}

// ---------------------------------------------------------------- pages and modes

TCell *TEditorSheetPane::CellForMoban() const { return d->pen; }
TCell *TEditorSheetPane::clDemo() const { return d->demo; }
TCell *TEditorSheetPane::clPrinter() const
{
    if (!d->printer) {
        d->printer = new TCell(d->moreX);
        d->printer->setObjectName(QStringLiteral("clPrinter"));
        d->printer->hide();
    }
    return d->printer;
}
QRadioButton *TEditorSheetPane::rbMB() const { return d->rbMB; }
QRadioButton *TEditorSheetPane::rbFL() const { return d->rbFL; }

void TEditorSheetPane::ShowPage(Page page) { d->notebook->setCurrentIndex(int(page)); }
TEditorSheetPane::Page TEditorSheetPane::CurrentPage() const { return Page(d->notebook->currentIndex()); }
int TEditorSheetPane::NotebookTag() const { return d->tag; }
void TEditorSheetPane::SetNotebookTag(int id) { d->tag = id; }
bool TEditorSheetPane::IsExampleMode() const { return d->rbFL->isChecked(); }

void TEditorSheetPane::SetExampleMode(bool on)
{
    d->exampleMode = on;
    (on ? d->rbFL : d->rbMB)->setChecked(true);
}

void TEditorSheetPane::SetExampleAvailable(bool available)
{
    d->rbFL->setEnabled(available);
}

void TEditorSheetPane::onModeClicked(bool example)
{
    // Save first; when that fails the edits would be lost by the reload, so the mode goes back
    // to the one the shown sheet was loaded in (a click on the button already down changes none).
    if (!SaveCurrentTable()) {
        SetExampleMode(d->exampleMode);
        return;
    }
    d->exampleMode = example;
    if (d->host)
        d->host->ReselectCurrentNode();
}

// ---------------------------------------------------------------- loading

SheetLoadResult TEditorSheetPane::LoadUserTable(int tableId)
{
    EditorModel *model = d->host ? d->host->Model() : nullptr;
    const QByteArray stored = model ? model->SheetText(tableId) : QByteArray();
    SheetLoadResult result = SheetLoadResult::NoCell;
    LoadSheetText(d->pen, stored, 0, &result);
    const bool failed = result != SheetLoadResult::Loaded && result != SheetLoadResult::Empty;
    if (model)
        model->SetShownSheet(tableId, failed);
    d->pen->SetEditRefusal(failed ? kUnreadableRefusal : QString());
    // The toolbars still show the previous table's cell; a load moves no selection to tell them.
    UpdateFormatState();
    syncZoomBox();
    if (failed) {
        const QString name = model ? model->Project()->GetFileNodeName(tableId) : QString();
        Messages::warning(d->host ? d->host->OwnerWindow() : this,
                          QStringLiteral("表格“%1”的内容无法读取，现显示为空白表格。\n"
                                         "为保护工程文件中的原有内容，此表格的修改不会被保存。")
                              .arg(name));
    }
    return result;
}

SheetLoadResult TEditorSheetPane::LoadTemplateSheet(const QByteArray &sheetText, int format, bool example)
{
    SheetLoadResult result = SheetLoadResult::NoCell;
    LoadSheetText(example ? d->demo : d->pen, sheetText, format, &result);
    if (!example) {
        // The editing control no longer holds a table. A template of another format leaves the
        // sheet shown before on screen; it is no table now either, so it refuses the keys too.
        if (EditorModel *model = d->host ? d->host->Model() : nullptr)
            model->SetShownSheet(-1, false);
        d->pen->SetEditRefusal(kTemplateRefusal);
        UpdateFormatState();
        syncZoomBox();
    }
    return result;
}

QString TEditorSheetPane::EditRefusal() const
{
    return d->pen->EditRefusal();
}

int TEditorSheetPane::ShownTableId() const
{
    const EditorModel *model = d->host ? d->host->Model() : nullptr;
    return model ? model->ShownTableId() : -2;
}

void TEditorSheetPane::SetLoadFailed(bool failed)
{
    if (EditorModel *model = d->host ? d->host->Model() : nullptr)
        model->SetShownLoadFailed(failed);
}

bool TEditorSheetPane::IsLoadFailed() const
{
    const EditorModel *model = d->host ? d->host->Model() : nullptr;
    return model && model->IsShownLoadFailed();
}

// ---------------------------------------------------------------- saving

bool TEditorSheetPane::CanSaveTable() const
{
    return d->host && d->host->IsUserTableSelected() && d->pen->IsModified() == 1;
}

bool TEditorSheetPane::SaveCurrentTable()
{
    QString reason;
    return reportedSave(TrySaveCurrentTable(&reason), reason);
}

bool TEditorSheetPane::TrySaveCurrentTable(QString *reason)
{
    if (!d->host || !d->host->IsUserTableSelected())
        return true;
    return saveInto(d->host->SelectedTableId(), reason, true);
}

bool TEditorSheetPane::SaveNodeIfModified(int tableId)
{
    QString reason;
    return reportedSave(saveInto(tableId, &reason, false), reason);
}

QString TEditorSheetPane::LastSaveError() const { return d->lastSaveError; }

bool TEditorSheetPane::reportedSave(bool ok, const QString &reason)
{
    if (!ok)
        Messages::warning(d->host ? d->host->OwnerWindow() : this, SheetNotSavedMessage(reason));
    return ok;
}

bool TEditorSheetPane::saveInto(int tableId, QString *reason, bool waitForDisk)
{
    d->pen->CommitCellEdit();
    if (d->pen->IsModified() != 1)
        return true;

    auto fail = [this, reason](const QString &why) {
        d->lastSaveError = why;
        if (reason)
            *reason = why;
        Q_EMIT saveFailed(why);
        return false;
    };
    EditorModel *model = d->host ? d->host->Model() : nullptr;
    if (!model)
        return fail(QStringLiteral("工程中找不到该表格。"));
    if (const QString refusal = model->SaveRefusal(tableId); !refusal.isEmpty())
        return fail(refusal);
    SheetSaveResult made = SheetSaveResult::NoCell;
    const QByteArray sheetText = CellToText(d->pen, true, true, &made);
    if (made != SheetSaveResult::Saved)
        return fail(SheetSaveError(made));
    // A save the user asked for (and the one before a rebuild or closing) is on disk before it
    // counts as done; the one of a table being left goes on in the background, and a failure
    // there is asked about at the next step.
    QString error;
    if (!model->StoreSheetText(tableId, sheetText, &error, !waitForDisk))
        return fail(error);
    d->pen->SetModified(0);
    d->lastSaveError.clear();
    return true;
}

// ---------------------------------------------------------------- auto-backup

void TEditorSheetPane::StartAutoBackup()
{
    d->autoBack->start(AutoBackupIntervalSeconds() * 1000);
}

void TEditorSheetPane::StopAutoBackup() { d->autoBack->stop(); }
bool TEditorSheetPane::IsAutoBackupRunning() const { return d->autoBack->isActive(); }
int TEditorSheetPane::AutoBackupIntervalMs() const { return d->autoBack->interval(); }

void TEditorSheetPane::onAutoBackupTick()
{
    EditorModel *model = d->host ? d->host->Model() : nullptr;
    const QString failure = model ? model->AutoBackup() : QString();
    if (!failure.isEmpty())
        Messages::warning(d->host->OwnerWindow(), failure);
}

// ---------------------------------------------------------------- toolbar state

void TEditorSheetPane::EnableFormatToolbars(bool on)
{
    d->toolbarsOn = on;
    for (QToolBar *bar : {d->toolbar1, d->toolbar2}) {
        bar->setEnabled(on);
        for (QAction *action : bar->actions())
            action->setEnabled(on);
    }
    if (on)
        UpdateUndoRedoState();
}

bool TEditorSheetPane::FormatToolbarsEnabled() const { return d->toolbarsOn; }

void TEditorSheetPane::UpdateUndoRedoState()
{
    // Only while the toolbars are on: the selection handling switches them off as a whole.
    if (!d->toolbarsOn)
        return;
    d->undo->setEnabled(d->pen->CanUndo() != 0);
    d->redo->setEnabled(d->pen->CanRedo() != 0);
}

void TEditorSheetPane::UpdateFormatState()
{
    TCell *pen = d->pen;
    const int col = pen->GetCurCol(), row = pen->GetCurRow(), sheet = pen->GetCurSheet();

    const int font = pen->GetCellFont(col, row, sheet);
    if (font == -1)
        d->fontName->setEditText(QStringLiteral("宋体"));
    else if (font >= 0)
        d->fontName->setEditText(pen->GetFontName(font));

    const int size = pen->GetCellFontSize(col, row, sheet);
    d->fontSize->setEditText(sizeText(size));

    const int style = pen->GetCellFontStyle(col, row, sheet);
    if (style >= 0 && style <= 14 && style % 2 == 0) {
        d->bold->setChecked(style & FontBold);
        d->italic->setChecked(style & FontItalic);
        d->underline->setChecked(style & FontUnderline);
    }

    const int align = pen->GetCellAlign(col, row, sheet);
    const int horizontal = align & AlignHorizontalMask, vertical = align & AlignVerticalMask;
    const bool knownH = horizontal == 0 || horizontal == AlignLeft || horizontal == AlignRight || horizontal == AlignHCenter;
    const bool knownV = vertical == 0 || vertical == AlignTop || vertical == AlignBottom || vertical == AlignVCenter;
    if (align >= 0 && (align & ~(AlignHorizontalMask | AlignVerticalMask)) == 0 && knownH && knownV) {
        d->alignLeft->setChecked(horizontal == AlignLeft);
        d->alignCenter->setChecked(horizontal == AlignHCenter);
        d->alignRight->setChecked(horizontal == AlignRight);
        d->alignTop->setChecked(vertical == AlignTop);
        d->alignMiddle->setChecked(vertical == AlignVCenter);
        d->alignBottom->setChecked(vertical == AlignBottom);
    }

    const int textStyle = pen->GetCellTextStyle(col, row, sheet);
    if (textStyle == TextNormal)
        d->wrap->setChecked(false);
    else if (textStyle == TextWrap)
        d->wrap->setChecked(true);
}

bool TEditorSheetPane::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in a box commits it; QComboBox reports no activation for a text that is not in its
    // list.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == d->fontName || watched == d->fontName->lineEdit()) {
                applyFontName();
                return true;
            }
            if (watched == d->fontSize || watched == d->fontSize->lineEdit()) {
                applyFontSize();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- formatting commands

template <class F>
void TEditorSheetPane::forEachTargetCell(F &&change, bool repaint)
{
    TCell *pen = d->pen;
    const int sheet = pen->GetCurSheet();
    {
        // One bracket: the whole command is one undo step.
        const CellBulkUpdate bulk(pen);
        int col = 0, row = 0;
        for (int got = pen->GetFirstSelectedCell(col, row); got == 0; got = pen->GetNextSelectedCell(col, row)) {
            int c1, r1, c2, r2;
            if (pen->GetMergeRange(col, row, c1, r1, c2, r2) == 1 && (c1 != col || r1 != row))
                continue;
            change(col, row, sheet);
        }
    }
    if (repaint)
        pen->Invalidate();
}

void TEditorSheetPane::syncZoomBox()
{
    // The scale belongs to the sheet and is not kept with the table: a freshly loaded table or
    // another sheet shows at its own scale, and the box must say so rather than the last choice.
    const int percent = qRound(d->pen->GetScale(d->pen->GetCurSheet()) * 100);
    const int index = d->zoom->findText(QString::number(percent) + QLatin1Char('%'));
    if (index >= 0)
        d->zoom->setCurrentIndex(index);
}

void TEditorSheetPane::applyFontName()
{
    const QString name = d->fontName->currentText();
    if (Delphi::trim(name).isEmpty())
        return;
    const int index = d->pen->FindFontIndex(name, 1);
    if (index < 0)
        return;
    forEachTargetCell([this, index](int col, int row, int sheet) { d->pen->SetCellFont(col, row, sheet, index); });
}

void TEditorSheetPane::applyFontSize()
{
    const QString entry = Delphi::trim(d->fontSize->currentText());
    bool ok = false;
    const double value = entry.toDouble(&ok);
    forEachTargetCell([this, ok, value](int col, int row, int sheet) {
        const int size = ok && std::isfinite(value) && std::fabs(value) < 1e6 ? int(std::trunc(value)) : 0;
        if (ok && size != 0 && d->pen->SetCellFontSize(col, row, sheet, size))
            d->fontSize->setEditText(QString::number(size));
        else
            d->fontSize->setEditText(sizeText(d->pen->GetCellFontSize(col, row, sheet)));
    });
}

void TEditorSheetPane::applyFontStyle()
{
    const int style = (d->bold->isChecked() ? FontBold : 0) | (d->italic->isChecked() ? FontItalic : 0)
        | (d->underline->isChecked() ? FontUnderline : 0);
    forEachTargetCell([this, style](int col, int row, int sheet) { d->pen->SetCellFontStyle(col, row, sheet, style); });
}

void TEditorSheetPane::applyColor(bool background)
{
    QColorDialog dialog(d->host && d->host->OwnerWindow() ? d->host->OwnerWindow() : this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    // Qt's own, as the file dialogs: a desktop's native one needs the GLib event loop.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return;
    const QColor color = dialog.currentColor();
    forEachTargetCell([this, background, color](int col, int row, int sheet) {
        const int index = d->pen->FindColorIndex(color, 1);
        if (background) {
            if (index != -1)
                d->pen->SetCellBackColor(col, row, sheet, index);
        } else if (index >= 0) {
            d->pen->SetCellTextColor(col, row, sheet, index);
        }
    }, false);
}

void TEditorSheetPane::applyHorizontalAlign()
{
    const int bit = d->alignLeft->isChecked() ? AlignLeft
        : d->alignCenter->isChecked() ? AlignHCenter
        : d->alignRight->isChecked() ? AlignRight : 0;
    if (bit == 0)
        return;
    forEachTargetCell([this, bit](int col, int row, int sheet) {
        const int align = qMax(0, d->pen->GetCellAlign(col, row, sheet));
        d->pen->SetCellAlign(col, row, sheet, (align & AlignVerticalMask) | bit);
    });
}

void TEditorSheetPane::applyVerticalAlign()
{
    const int bit = d->alignTop->isChecked() ? AlignTop
        : d->alignMiddle->isChecked() ? AlignVCenter
        : d->alignBottom->isChecked() ? AlignBottom : 0;
    if (bit == 0)
        return;
    forEachTargetCell([this, bit](int col, int row, int sheet) {
        const int align = qMax(0, d->pen->GetCellAlign(col, row, sheet));
        d->pen->SetCellAlign(col, row, sheet, (align & AlignHorizontalMask) | bit);
    });
}

void TEditorSheetPane::drawLines(int which)
{
    TCell *pen = d->pen;
    const int code = BorderStyleCode(d->lineStyle->currentText());
    const int sheet = pen->GetCurSheet();
    int c1, r1, c2, r2;
    pen->GetSelectRange(c1, r1, c2, r2);

    switch (which) {
    case LineOuter: {
        const CellBulkUpdate bulk(pen);
        for (int col = c1; col <= c2; ++col) {
            pen->SetCellBorder(col, r1, sheet, SideTop, code);
            pen->SetCellBorder(col, r2, sheet, SideBottom, code);
        }
        pen->CellOp164();
        for (int row = r1; row <= r2; ++row) {
            pen->SetCellBorder(c1, row, sheet, SideLeft, code);
            pen->SetCellBorder(c2, row, sheet, SideRight, code);
        }
        pen->CellOp164();
        return;
    }
    case LineDiagDown:
    case LineDiagUp:
        pen->SetRangeBorder(c1, r1, c2, r2, which == LineDiagDown ? LinesDiagDown : LinesDiagUp, code, -1);
        pen->CellOp164();
        return;
    case LineClear:
        forEachTargetCell([pen](int col, int row, int) {
            int m1, n1, m2, n2;
            pen->GetMergeRange(col, row, m1, n1, m2, n2);
            pen->ClearRangeBorder(m1, n1, m2, n2, LinesAll);
        });
        pen->CellOp164();
        return;
    default:
        break;
    }

    QList<int> sides;
    switch (which) {
    case LineAll: sides = {SideLeft, SideTop, SideRight, SideBottom}; break;
    case LineTop: sides = {SideTop}; break;
    case LineBottom: sides = {SideBottom}; break;
    case LineLeft: sides = {SideLeft}; break;
    case LineRight: sides = {SideRight}; break;
    default: return;
    }
    // A merged range's top-left cell stands for the range: every cell of it gets the sides.
    forEachTargetCell([pen, &sides, code](int col, int row, int sheet) {
        int m1, n1, m2, n2;
        pen->GetMergeRange(col, row, m1, n1, m2, n2);
        for (int r = n1; r <= n2; ++r)
            for (int c = m1; c <= m2; ++c)
                for (int side : sides)
                    pen->SetCellBorder(c, r, sheet, side, code);
    });
}

// ---------------------------------------------------------------- context menu

void TEditorSheetPane::onMenuStart(int, int, int section)
{
    if (!d->host || !d->host->IsUserTableSelected())
        return;
    TCell *pen = d->pen;
    auto add = [pen](int id, const char *caption, int flags = 0) {
        pen->AddPopupMenuItem(id, caption ? text(caption) : QString(), flags);
    };
    switch (section) {
    case 1:
        add(1000, CutCaption);
        add(1001, CopyCaption);
        add(1002, PasteCaption);
        add(1004, nullptr);
        add(1008, "清除内容(&C)     Del");
        add(1009, "清除全部(&A)");
        add(1010, nullptr);
        add(1011, FormatCaption);
        add(1012, nullptr);
        add(1013, EditCaption);
        break;
    case 2:
        add(1014, CutCaption);
        add(1015, CopyCaption);
        add(1016, PasteCaption);
        add(1018, nullptr, 1);
        add(1019, "插入表行(&I)");
        add(1020, "追加表行(&A)");
        add(1021, "删除表行(&D)");
        add(1022, nullptr);
        add(1023, FormatCaption);
        add(1024, nullptr);
        add(1025, EditCaption);
        break;
    case 3:
        add(1027, CutCaption);
        add(1028, CopyCaption);
        add(1029, PasteCaption);
        add(1031, nullptr, 1);
        add(1032, "插入表列(&I)");
        add(1033, "追加表列(&A)");
        add(1034, "删除表列(&D)");
        add(1035, nullptr);
        add(1036, FormatCaption);
        add(1037, nullptr);
        add(1038, EditCaption);
        break;
    case 5:
        add(1040, "插入表页(&I)");
        add(1041, "追加表页(&A)");
        add(1042, "删除表页(&D)");
        add(1043, "重命名(&R)...");
        add(1044, nullptr);
        add(1045, "表页排序(&S)...");
        add(1046, nullptr);
        add(1047, EditCaption);
        break;
    case 6:
        for (int i = 0; i < pen->GetSheetCount(); ++i)
            pen->AddPopupMenuItem(1050 + i, pen->GetSheetLabel(i), i == pen->GetCurSheet() ? 8 : 0);
        break;
    default:
        break;
    }
}

void TEditorSheetPane::onMenuCommand(int, int, int id)
{
    TCell *pen = d->pen;
    const int sheet = pen->GetCurSheet();
    int c1, r1, c2, r2;
    switch (id) {
    case 1000: case 1014: case 1027:
        pen->GetSelectRange(c1, r1, c2, r2);
        pen->CutRange(c1, r1, c2, r2);
        break;
    case 1001: case 1015: case 1028:
        pen->GetSelectRange(c1, r1, c2, r2);
        pen->CopyRange(c1, r1, c2, r2);
        break;
    case 1002: case 1016: case 1029:
        pen->Paste(pen->GetCurCol(), pen->GetCurRow(), 0, 1, 1);
        break;
    case 1008: pen->ClearSelectedCells(ClearContent); break;
    case 1009: pen->ClearSelectedCells(ClearAll); break;
    case 1011: case 1023: case 1036: pen->CellFormatDialog(); break;
    case 1013: case 1025: case 1038: case 1047:
        if (d->host)
            d->host->EditTable();
        break;
    case 1019: pen->InsertRows(pen->GetCurRow(), 1, sheet); break;
    case 1020: pen->InsertRows(pen->GetRows(sheet), 1, sheet); break;
    case 1021: pen->RemoveRows(pen->GetCurRow(), 1, sheet); break;
    case 1032: pen->InsertCols(pen->GetCurCol(), 1, sheet); break;
    case 1033: pen->InsertCols(pen->GetCols(sheet), 1, sheet); break;
    case 1034: pen->RemoveCols(pen->GetCurCol(), 1, sheet); break;
    case 1040: pen->InsertSheet(sheet, 1); break;
    case 1041: pen->InsertSheet(pen->GetSheetCount(), 1); break;
    case 1042: pen->DropSheets(sheet, 1); break;
    case 1043: {
        QInputDialog query(d->host && d->host->OwnerWindow() ? d->host->OwnerWindow() : this);
        query.setObjectName(QStringLiteral("SheetLabelQuery"));
        query.setWindowTitle(QStringLiteral("设置页签"));
        query.setLabelText(QStringLiteral("设置当前页签：     "));
        query.setTextValue(pen->GetSheetLabel(sheet));
        // Not left to Qt's translations, which a deployment may lack.
        query.setOkButtonText(QStringLiteral("确定"));
        query.setCancelButtonText(QStringLiteral("取消"));
        if (Messages::execDialog(&query) != QDialog::Accepted)
            break;
        const QString label = Delphi::trim(query.textValue());
        if (label.isEmpty())
            Messages::information(d->host ? d->host->OwnerWindow() : this, QStringLiteral("页签不可以为空，请输入。"));
        else
            pen->SetSheetLabel(sheet, label);
        break;
    }
    case 1045: pen->SortDataSheetDialog(); break;
    default:
        if (id >= 1050 && id - 1050 < pen->GetSheetCount())
            pen->SetCurSheet(id - 1050);
        break;
    }
}

// ---------------------------------------------------------------- keys and choice cells

void TEditorSheetPane::onKeyDown(TCell *cell, int col, int row, int key, int &approve)
{
    if (key == KeyLeft && col == 1 && cell->IsCellEditing(col, row) == 0) {
        approve = 0;
        if (d->host)
            d->host->FocusTree();
    }
}

void TEditorSheetPane::onButtonCell(int col, int row, int sheet)
{
    if (!d->host || !d->host->IsUserTableSelected())
        return;
    TCell *pen = d->pen;
    if (pen->GetCellDisplayText(col, row, sheet) != QStringLiteral("选"))
        return;
    const int numType = pen->GetCellNumType(col, row, sheet);
    if (numType != NumGeneral && numType != NumText)
        return;

    QString note = pen->GetCellNote(col, row, sheet);
    char *listOut = nullptr;
    char *chosen = nullptr;
    const QByteArray listIn = note.toUtf8();
    const int result = InsertCustomItem(d->host->OwnerWindow(), listIn.constData(), &listOut, &chosen);
    // The list comes back as the dialog left it; without one (an error) the note stays. A note
    // the library could not read comes back unchanged, and the library has told the user.
    if (listOut)
        note = QString::fromUtf8(listOut);
    if (result == 1 && chosen)
        pen->SetCellText(col, row, sheet, QString::fromUtf8(chosen));
    ChoiceryFree(listOut);
    ChoiceryFree(chosen);
    pen->SetCellNote(col, row, sheet, note);
}
