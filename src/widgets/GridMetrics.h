#pragma once

#include "FieldDef.h"

#include <QLocale>

class QTableView;

// A grid's sizes from its font and the fields' declarations, never from the rows.
namespace GridMetrics {

// Uniform rows of the font's height, and a row header wide enough for the indicator.
// Every section of the vertical header is visited when these change: only on a new
// font, never per table.
void applyRowHeight(QTableView &view);
// Each column wide enough for its title and for the widest value of its field.
void sizeColumns(QTableView &view, const FieldDefs &fields, const QLocale &locale);

} // namespace GridMetrics
