#pragma once
// Registration of the spreadsheet control files at start-up. The control is built in here and
// needs no registration, so a file that is present counts as registered, as the start-up expects.
#include <QString>

bool RegisterControlFile(const QString &path);
void RegisterCellControls();
