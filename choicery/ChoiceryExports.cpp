#include "Choicery.h"

#include <cstdlib>

// The choice-list dialog is not built yet: nothing is ever chosen.
int InsertCustomItem(void *, const char *, char **listXmlOut, char **chosen) noexcept
{
    if (listXmlOut) *listXmlOut = nullptr;
    if (chosen) *chosen = nullptr;
    return -1;
}
void ChoiceryFree(void *p) noexcept { std::free(p); }
