#pragma once
// Placing a seal on a sheet: its picture becomes the floating picture `pictureName` at the
// current cell of the current sheet, replacing one of the same name, so that stamping the same
// seal twice leaves one picture, at the second cell. The picture goes in from its bytes: no
// file is written, so no name taken from the database ever reaches the file system and nothing
// is left behind when a step fails.
#include "SealList.h"

class QWidget;
class TCell;

// False (after a message) when the picture cannot be read or placed; the sheet is then as it was.
bool InsertSealPicture(TCell *cell, const SealRecord &seal, const QString &pictureName,
                       QWidget *messageParent = nullptr);
