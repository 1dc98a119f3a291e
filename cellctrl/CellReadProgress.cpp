#include "CellReadProgress.h"

#include "MessageService.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <future>
#include <thread>

namespace cellctrl {

namespace {

constexpr int UsualDelayMs = 1000;
int g_delayMs = -1;

// The window over a reading that takes long: the file, the cells read so far under a busy
// bar, and 取消. Cancelling (the button, Escape, closing the window) asks the reading to stop
// and waits for it; the window closes when the reading has ended.
class ReadProgressDialog : public QDialog
{
public:
    ReadProgressDialog(QWidget *parent, const QString &file, ReadProgress &progress, const std::shared_future<void> &done)
        : QDialog(parent), progress_(progress), done_(done)
    {
        setObjectName(QStringLiteral("CellReadProgress"));
        setWindowTitle(QStringLiteral("读入文件"));
        setWindowModality(Qt::ApplicationModal);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        auto *layout = new QVBoxLayout(this);
        auto *what = new QLabel(QStringLiteral("正在读入“%1”……").arg(QFileInfo(file).fileName()), this);
        what->setObjectName(QStringLiteral("lblFile"));
        count_ = new QLabel(this);
        count_->setObjectName(QStringLiteral("lblCount"));
        auto *bar = new QProgressBar(this);
        bar->setRange(0, 0);   // how much is left is not known before the end
        bar->setTextVisible(false);
        bar->setMinimumWidth(320);
        cancel_ = new QPushButton(QStringLiteral("取消"), this);
        cancel_->setObjectName(QStringLiteral("btnCancel"));
        layout->addWidget(what);
        layout->addWidget(bar);
        layout->addWidget(count_);
        layout->addWidget(cancel_, 0, Qt::AlignRight);
        connect(cancel_, &QPushButton::clicked, this, &ReadProgressDialog::reject);
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &ReadProgressDialog::look);
        timer->start(100);
        look();
    }

    void reject() override
    {
        // closes only when the reading has ended: the worker still writes into what it was given
        progress_.cancel = true;
        cancel_->setEnabled(false);
        count_->setText(QStringLiteral("正在取消……"));
    }

private:
    void look()
    {
        if (done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            accept();
            return;
        }
        if (!progress_.cancel)
            count_->setText(QStringLiteral("已读入%1个单元格").arg(QLocale::system().toString(progress_.cellsRead.load())));
    }

    ReadProgress &progress_;
    std::shared_future<void> done_;
    QLabel *count_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

} // namespace

void setReadProgressDelay(int ms)
{
    g_delayMs = ms;
}

bool readWithProgress(QWidget *parent, const QString &file, ReadProgress &progress, const std::function<void()> &read)
{
    std::promise<void> finished;
    const std::shared_future<void> done = finished.get_future().share();
    std::thread worker([&] {
        try {
            read();
        } catch (...) {
            // the readers report their failures as results; nothing may end the program here
        }
        finished.set_value();
    });
    // A short reading shows nothing and lets nothing else run meanwhile.
    const int delay = g_delayMs >= 0 ? g_delayMs : UsualDelayMs;
    if (done.wait_for(std::chrono::milliseconds(delay)) != std::future_status::ready) {
        ReadProgressDialog dialog(parent, file, progress, done);
        Messages::execDialog(&dialog);
    }
    worker.join();
    return !progress.cancel;
}

} // namespace cellctrl
