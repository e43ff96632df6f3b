/*
 * Asks for the file to save an export to and works out its format. Both lists must be non-empty
 * and run in parallel, because one index picks from either.
 */
#include "ExportFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace ExportFileDialog {

Choice choose(QWidget *parent, const QString &caption, const QString &name, const QStringList &filters,
              const QStringList &suffixes)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString selected = filters.first();
    QString path = QFileDialog::getSaveFileName(parent, caption, folder + u'/' + name + u'.' + suffixes.first(),
                                                filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty())
        return {};
    // A known suffix wins over the chosen filter: "march.XLSX" is found as "xlsx". With "march.v2"
    // the "v2" is unknown, so the filter decides and its suffix is added, giving "march.v2.pdf"
    // for PDF.
    const qsizetype bySuffix = suffixes.indexOf(QFileInfo(path).suffix().toLower());
    if (bySuffix >= 0)
        return {path, int(bySuffix)};
    // indexOf gives -1 when the dialog reports a filter that is not in the list; the first format
    // then applies.
    const int byFilter = int(std::max<qsizetype>(0, filters.indexOf(selected)));
    return {path + u'.' + suffixes.at(byFilter), byFilter};
}

} // namespace ExportFileDialog
