#pragma once
// A reading of a file that may take long (a big spreadsheet or text file read in): it runs on a
// worker thread while the window stays alive, and once it has taken a second a small window
// says how far it has come and offers 取消. The reader keeps ReadProgress up to date and looks
// at its `cancel` every few thousand cells; a stopped reading hands nothing back, so the
// workbook stays as it was.
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace cellctrl {

struct ReadProgress {
    std::atomic<bool> cancel{false};
    std::atomic<qint64> cellsRead{0};
};

// Runs `read` on a worker thread to its end, the window showing over `parent` while it lasts
// beyond the delay. False when the user cancelled (`read` has ended by then too).
bool readWithProgress(QWidget *parent, const QString &file, ReadProgress &progress, const std::function<void()> &read);

// Test seam: how long a reading runs before its window shows, in milliseconds (negative: the
// usual second). The window's object name is "CellReadProgress", its button's "btnCancel".
void setReadProgressDelay(int ms);

} // namespace cellctrl
