#pragma once

#include <QString>

struct Report;

// A computed report written to a file as pdf, xlsx or csv, complete or not at all
// (SafeOutputFile).
namespace ReportFile {

enum class Format { Pdf, Xlsx, Csv };

// Throws RefusedInput for a file that exists when overwrite is false, KaoqinError when
// the file cannot be written. The pdf needs a QGuiApplication (fonts).
void write(const Report &report, Format format, const QString &path, bool overwrite);

} // namespace ReportFile
