#pragma once
// The viewer's own tool cursors, drawn in code: 32 x 32, monochrome, hot
// spot at the top-left corner. Needs a GUI application.

#include <QCursor>

enum class TqzToolCursor { OpenHand = 1, ClosedHand, ZoomIn, ZoomOut };

QCursor MakeToolCursor(TqzToolCursor AKind);
