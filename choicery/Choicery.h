#pragma once
// The private choice-list dialog. Runs modally on the caller's GUI thread.
#include "LibraryExport.h"

extern "C" {
/* owner: the QWidget* owning the dialog; listXml: the choice list (UTF-8), usually a cell's note.
   Returns 1 when the user chose an item (*chosen holds it), 0 when not, -1 when the list could not
   be read (the user has been told) or on error. *listXmlOut receives the list to store back: the
   edited list, or the input unchanged (closed with the close box, unreadable list); it is null
   only on an internal error, when nothing should be stored. Free both with ChoiceryFree. */
QUARROW_EXPORT int InsertCustomItem(void *owner, const char *listXml, char **listXmlOut, char **chosen) noexcept;
QUARROW_EXPORT void ChoiceryFree(void *p) noexcept;
}
