// The editor's tool button "印章": the seal picker, then the chosen seal stamped at the current
// cell, named after the seal.
#include "PendingFeatures.h"

#include "MessageService.h"
#include "SealPicture.h"
#include "StamperyManager.h"
#include "TCell.h"

void InsertSealFromPicker(QWidget *owner, TCell *cell)
{
    if (!cell)
        return;
    TfrmStamperyManager picker(owner);
    if (Messages::execDialog(&picker) != QDialog::Accepted)
        return;
    const SealRecord seal = picker.ChosenSeal();
    InsertSealPicture(cell, seal, seal.name, owner);
}
