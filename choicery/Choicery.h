#pragma once
// The private choice-list dialog. Runs modally on the caller's GUI thread.
#include "LibraryExport.h"

extern "C" {
/* owner: the QWidget* owning the dialog. Returns 1 when the user chose an item, 0 when not, -1
   on error; *listXmlOut always receives the (possibly edited) list, *chosen the chosen text. */
QUARROW_EXPORT int InsertCustomItem(void *owner, const char *listXml, char **listXmlOut, char **chosen) noexcept;
QUARROW_EXPORT void ChoiceryFree(void *p) noexcept;
}
