#include "EditorSheetPane.h"

#include "KyProjectUnit.h"
#include "TCell.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

struct TEditorSheetPane::Private {
    IEditorHost *host = nullptr;
    QStackedWidget *notebook = nullptr;
    TCell *pen = nullptr;
    TCell *demo = nullptr;
    TCell *printer = nullptr;
    QTimer *autoBack = nullptr;
    int tag = -1;
    bool example = false;
    bool loadFailed = false;
    bool toolbarsOn = false;
};

int BorderStyleCode(const QString &) { return 0; }
int ReadAutoBackupInterval(const QString &) { return 600; }
int AutoBackupIntervalSeconds() { return 600; }

TEditorSheetPane::TEditorSheetPane(IEditorHost *host, QWidget *parent) : QWidget(parent), d(new Private)
{
    d->host = host;
    auto *layout = new QVBoxLayout(this);
    d->notebook = new QStackedWidget(this);
    d->pen = new TCell;
    d->demo = new TCell;
    d->notebook->addWidget(d->pen);
    d->notebook->addWidget(d->demo);
    d->notebook->addWidget(new QWidget);
    d->printer = new TCell;
    d->printer->hide();
    d->notebook->addWidget(d->printer);
    layout->addWidget(d->notebook);
    d->autoBack = new QTimer(this);
}

TEditorSheetPane::~TEditorSheetPane() { delete d; }

TCell *TEditorSheetPane::CellForMoban() const { return d->pen; }
TCell *TEditorSheetPane::clDemo() const { return d->demo; }
TCell *TEditorSheetPane::clPrinter() const { return d->printer; }
void TEditorSheetPane::ShowPage(Page page) { d->notebook->setCurrentIndex(int(page)); }
TEditorSheetPane::Page TEditorSheetPane::CurrentPage() const { return Page(d->notebook->currentIndex()); }
int TEditorSheetPane::NotebookTag() const { return d->tag; }
void TEditorSheetPane::SetNotebookTag(int id) { d->tag = id; }
bool TEditorSheetPane::IsExampleMode() const { return d->example; }
void TEditorSheetPane::SetExampleMode(bool on) { d->example = on; }
void TEditorSheetPane::SetLoadFailed(bool failed) { d->loadFailed = failed; }
bool TEditorSheetPane::IsLoadFailed() const { return d->loadFailed; }
bool TEditorSheetPane::SaveCurrentTable() { return true; }
bool TEditorSheetPane::CanSaveTable() const { return false; }
bool TEditorSheetPane::SaveNodeIfModified(int) { return true; }
void TEditorSheetPane::EnableFormatToolbars(bool on) { d->toolbarsOn = on; }
bool TEditorSheetPane::FormatToolbarsEnabled() const { return d->toolbarsOn; }
void TEditorSheetPane::UpdateUndoRedoState() {}
void TEditorSheetPane::UpdateFormatState() {}
void TEditorSheetPane::StartAutoBackup() {}
void TEditorSheetPane::StopAutoBackup() { d->autoBack->stop(); }
bool TEditorSheetPane::IsAutoBackupRunning() const { return d->autoBack->isActive(); }
int TEditorSheetPane::AutoBackupIntervalMs() const { return d->autoBack->interval(); }
