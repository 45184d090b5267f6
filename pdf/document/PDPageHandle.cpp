/*
 * Ties a handle to its page's lifetime; null leaves it empty.
 */
#include "PDPageHandle.h"

#include "PDPage.h"

TqzPDPageHandle::TqzPDPageHandle(TqzPDPage* APage) {
    if (APage) FLife = APage->GetLife();
}
