#pragma once

#include <QStringView>

// Columns a text takes on a terminal: East Asian wide and full-width characters
// (Chinese among them) take two, combining marks none, everything else one.
namespace DisplayWidth {

int of(QStringView text);

} // namespace DisplayWidth
