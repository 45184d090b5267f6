// The viewer's side of the interactive widgets on its page surfaces.

#include "qzPDFViewer.h"

void TqzPDFViewer::UpdateWidgets(bool AReCreate) {
    if (AReCreate)
        for (const auto& surface : FPageManager->VisiblePages()) surface->BuildWidgets(true);
    FPageManager->PositionSurfaces();
}
