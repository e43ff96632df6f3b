#pragma once

#include <QString>

class ReportTable;

// The report for a terminal: the title, then columns padded to their widest cell,
// a Chinese character counting two columns; counts and hours aligned right.
namespace ReportText {

QString render(const ReportTable &table);

} // namespace ReportText
