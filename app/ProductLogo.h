#pragma once
// The product's mark for the information panel: a blue disc carrying a white
// play triangle, drawn at any size so it stays sharp on every screen.

#include <QPixmap>

namespace orivant::app {

// A square picture ASize pixels wide, transparent around the disc.
QPixmap ProductLogo(int ASize);

}  // namespace orivant::app
