/*
 * Searches the visible nodes of a tree widget by their text, one hit per click. FindNextIndex is a
 * pure search over a flat list of texts and keeps its progress in a FindState. FindNextNode
 * rebuilds matching lists of items and texts on every click, so nodes added or hidden since the
 * last click are taken into account. It passes the current node's index, then selects and reveals
 * the hit. Each ShowFindNode call builds a new modal dialog, so the find state only lasts while
 * one dialog is open.
 */
#include "LocateNode.h"

#include "DelphiText.h"
#include "EditorFrm.h"
#include "MessageService.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

int FindNextIndex(FindState &state, int direction, bool whole, const QString &rawKey, const QStringList &texts,
                  int current)
{
    const QString key = Delphi::trim(rawKey);
    // Blanks alone are no key: an empty one would match every node.
    if (key.isEmpty())
        return -1;
    // Any change clears `hits`. The next search then checks the current node itself before moving
    // on.
    if (direction != state.direction || whole != state.whole || key != state.key) {
        state.hits = 0;
        state.direction = direction;
        state.whole = whole;
        state.key = key;
    }
    const int n = int(texts.size());
    // Whole-text mode needs the entire node text to equal the key. Otherwise the key may appear
    // anywhere in the text. Both comparisons are case-sensitive.
    const auto matches = [&](int i) { return whole ? texts.at(i) == key : texts.at(i).contains(key); };
    if (direction == 0) {
        // With no hits yet the current node is included. For example, current 3 checks 3, 4, …,
        // and after a hit at 3 the next search starts at 4. With no current node (-1) the search
        // starts at 0.
        const int from = state.hits > 0 ? current + 1 : std::max(current, 0);
        for (int i = std::max(from, 0); i < n; ++i) {
            if (matches(i)) {
                ++state.hits;
                return i;
            }
        }
    } else {
        // Searching upward with no current node starts at the last text. For example, n = 5 and
        // current -1 start at 4. After a hit, the search starts one above the current node.
        const int from = state.hits > 0 ? current - 1 : (current < 0 ? n - 1 : current);
        for (int i = std::min(from, n - 1); i >= 0; --i) {
            if (matches(i)) {
                ++state.hits;
                return i;
            }
        }
    }
    return -1;
}

TLocateNodeFrm::TLocateNodeFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LocateNodeFrm"));
    setWindowTitle(QStringLiteral("查找"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *label = new QLabel(QStringLiteral("查找内容(&N):"), this);
    edtKey = new QLineEdit(this);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    label->setBuddy(edtKey);

    btnFindNext = new QPushButton(QStringLiteral("查找下一个(&F)"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setDefault(true);
    btnFindNext->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *direction = new QGroupBox(QStringLiteral("方向"), this);
    rbDown = new QRadioButton(QStringLiteral("向下(&D)"), direction);
    rbUp = new QRadioButton(QStringLiteral("向上(&B)"), direction);
    rbDown->setChecked(true);
    auto *directionLayout = new QHBoxLayout(direction);
    directionLayout->setContentsMargins(8, 2, 8, 2);
    directionLayout->addWidget(rbDown);
    directionLayout->addWidget(rbUp);
    cbWholeWord = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);

    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(label);
    keyRow->addWidget(edtKey, 1);
    auto *optionRow = new QHBoxLayout;
    optionRow->addWidget(cbWholeWord, 0, Qt::AlignBottom);
    optionRow->addStretch(1);
    optionRow->addWidget(direction);
    auto *left = new QVBoxLayout;
    left->addLayout(keyRow);
    left->addLayout(optionRow);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    setFixedSize(412, 102);

    // The button follows the raw text, so a key of blanks still enables it. FindNextIndex then
    // returns -1 and the not-found message appears.
    connect(edtKey, &QLineEdit::textChanged, this, [this](const QString &text) { btnFindNext->setEnabled(!text.isEmpty()); });
    connect(btnFindNext, &QPushButton::clicked, this, &TLocateNodeFrm::FindNextNode);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLocateNodeFrm::FindNextNode()
{
    if (!m_tree)
        return;
    // If neither radio button is checked, the last direction is reused. The initial -1 then runs
    // the upward branch, because only 0 means down.
    const int direction = rbDown->isChecked() ? 0 : (rbUp->isChecked() ? 1 : m_state.direction);
    QStringList texts;
    QList<QTreeWidgetItem *> items;
    // Rows the view hides (templates without tables in the sequence view) are not offered.
    for (QTreeWidgetItemIterator it(m_tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        items.append(*it);
        texts.append((*it)->text(0));
    }
    // The result is -1 when there is no current item or the current item is hidden. The search
    // then starts from an end of the list.
    const int current = int(items.indexOf(m_tree->currentItem()));
    const int found = FindNextIndex(m_state, direction, cbWholeWord->isChecked(), edtKey->text(), texts, current);
    if (found < 0) {
        // The message shows the trimmed key, or the raw text when the key is blanks only.
        const QString key = Delphi::trim(edtKey->text());
        Messages::ask(this, QStringLiteral("“%1” 没有被找到！").arg(key.isEmpty() ? edtKey->text() : key),
                      QStringLiteral("提示"), Messages::Icon::Information, Messages::Ok);
        return;
    }
    QTreeWidgetItem *item = items.at(found);
    // The iterator also yields children of collapsed nodes, so the ancestors are expanded to make
    // the hit visible.
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

void ShowFindNode(QWidget *mainWindow, QTreeWidget *tree)
{
    if (!tree)
        return;
    TLocateNodeFrm dialog(mainWindow);
    dialog.SetTree(tree);
    // The position is taken from the top-level window of `mainWindow`, not from the widget itself.
    if (mainWindow)
        dialog.move(mainWindow->window()->frameGeometry().topLeft() + QPoint(40, 50));
    Messages::execDialog(&dialog);
}

void ShowFindNode(TfrmEditor *editor)
{
    if (!editor)
        return;
    const int view = editor->ViewMode();
    // Only these three views hand over a tree. Any other mode returns without showing the dialog.
    if (view != TEditorBase::TemplateView && view != TEditorBase::SequenceView && view != TEditorBase::TimeView)
        return;
    ShowFindNode(editor->window(), editor->CurrentTree());
}
