/*
 * Shows a frameless splash with a painted picture and a status label, and runs the start-up
 * routine from a timer tick once the dialog is shown. ShowSplash hands the routine over and runs
 * the dialog modally. showEvent starts both timers. The init tick runs the routine, and its status
 * callback pumps events so the close timer keeps ticking meanwhile. The close timer closes the
 * dialog only when IsInitializing, which reads the shared m_busy flag and the termination state,
 * reports false.
 */
#include "SplashFrm.h"

#include "AppState.h"
#include "MessageService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <exception>

namespace {

// The picture is built for the given size: the grid lines are 24 px apart and the frame is inset
// 16 px on each side. For 509×309 the frame is 477×277 at (16,16). The text rows sit at fixed
// heights.
QPixmap splashPicture(const QSize &size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x24, 0x5a, 0x9e));
    gradient.setColorAt(1, QColor(0x12, 0x2c, 0x52));
    painter.fillRect(pixmap.rect(), gradient);

    // A few drawing-sheet lines give the picture the look of a construction plan.
    painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
    for (int x = 0; x < size.width(); x += 24)
        painter.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 24)
        painter.drawLine(0, y, size.width(), y);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
    painter.drawRect(QRect(QPoint(16, 16), size - QSize(32, 32)));

    QFont title;
    title.setPixelSize(34);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 70, size.width(), 50), Qt::AlignCenter, QStringLiteral("Quarrow"));
    QFont subtitle;
    subtitle.setPixelSize(22);
    painter.setFont(subtitle);
    painter.drawText(QRect(0, 125, size.width(), 36), Qt::AlignCenter, QStringLiteral("工程资料管理系统"));
    QFont small;
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(QColor(255, 255, 255, 180));
    painter.drawText(QRect(0, 170, size.width(), 24), Qt::AlignCenter,
                     QStringLiteral("版本 %1").arg(QStringLiteral(QUARROW_VERSION)));
    return pixmap;
}

} // namespace

TfrmSplash::TfrmSplash(QWidget *parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(509, 309);
    setCursor(Qt::BusyCursor);
    // The picture is drawn once at the fixed size, so paintEvent can blit it without scaling.
    m_picture = splashPicture(size());

    lblInitDataState = new QLabel(QStringLiteral("正在加载..."), this);
    lblInitDataState->setObjectName(QStringLiteral("lblInitDataState"));
    lblInitDataState->setGeometry(30, 250, 449, 24);
    lblInitDataState->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    tmrInitDatas = new QTimer(this);
    tmrInitDatas->setInterval(100);
    tmrInitDatas->setSingleShot(false);
    connect(tmrInitDatas, &QTimer::timeout, this, &TfrmSplash::tmrInitDatasTimer);
    tmrClose = new QTimer(this);
    tmrClose->setInterval(500);
    connect(tmrClose, &QTimer::timeout, this, &TfrmSplash::tmrCloseTimer);

    // Centred on the primary screen's free area; with no screen the window keeps its default
    // position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmSplash::SetRoutine(StartupRoutine routine)
{
    m_routine = std::move(routine);
    // An empty routine leaves m_busy false, so the first close tick closes the splash.
    m_busy = bool(m_routine);
}

void TfrmSplash::ShowState(const QString &text)
{
    lblInitDataState->setText(text);
    lblInitDataState->repaint();
    // The routine runs inside a timer slot and blocks the loop, so events are processed here to
    // show the text and let the close timer tick.
    QCoreApplication::processEvents();
}

bool TfrmSplash::IsInitializing() const
{
    // Termination overrides the busy flag, so the splash can close while the routine still runs.
    return m_busy && !ApplicationTerminating();
}

void TfrmSplash::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Both timers start together, so the splash closes no earlier than the close timer's first 500
    // ms tick.
    tmrInitDatas->start();
    tmrClose->start();
}

void TfrmSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void TfrmSplash::tmrInitDatasTimer()
{
    // The timer repeats, so it is stopped first; otherwise the event processing inside the routine
    // could start the routine again.
    tmrInitDatas->stop();
    if (m_routine) {
        // Exceptions are reported, and m_busy is still cleared afterwards, so the splash closes
        // after a failed routine too.
        try {
            m_routine([this](const QString &text) { ShowState(text); });
        } catch (const std::exception &e) {
            Messages::error(this, QString::fromLocal8Bit(e.what()), ProductName());
        } catch (...) {
            Messages::error(this, QStringLiteral("启动任务出错。"), ProductName());
        }
    }
    m_busy = false;
}

void TfrmSplash::tmrCloseTimer()
{
    tmrClose->stop();
    // While busy, the check repeats every 1000 ms. Example: a routine running from 100 ms to 2300
    // ms is seen busy at 500 and 1500, and the splash closes at 2500.
    if (IsInitializing()) {
        tmrClose->setInterval(1000);
        tmrClose->start();
        return;
    }
    close();
}

void ShowSplash(StartupRoutine routine)
{
    TfrmSplash splash;
    splash.SetRoutine(std::move(routine));
    // When the application is already terminating, the splash is never shown and the routine never
    // runs.
    if (ApplicationTerminating())
        return;
    splash.exec();
}
