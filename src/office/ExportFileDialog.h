#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The save dialog of an export, in the user's documents folder.
namespace ExportFileDialog {

struct Choice
{
    QString path; // empty when the dialog was cancelled
    int format = 0; // index into the filters and suffixes
};

// The format comes from the file's suffix, or from the chosen filter, whose suffix is
// then added.
Choice choose(QWidget *parent, const QString &caption, const QString &name, const QStringList &filters,
              const QStringList &suffixes);

} // namespace ExportFileDialog
