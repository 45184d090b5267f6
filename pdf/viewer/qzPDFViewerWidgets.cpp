// The viewer's side of the interactive widgets on its page surfaces.

#include "qzPDFViewer.h"

void TqzPDFViewer::UpdateWidgets(bool AReCreate) {
    if (AReCreate) {
        // The editors hand their text over first, all at once: a value
        // handler of the host may delete the viewer there.
        if (!FPageManager->CommitInputs()) return;
        for (const auto& surface : FPageManager->VisiblePages()) surface->BuildWidgets(true);
    }
    LastStep(FPageManager->PositionSurfaces());
}
