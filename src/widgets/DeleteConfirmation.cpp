/*
 * Asks in a modal box and waits for the answer; Return accepts, while Escape counts as Cancel and
 * gives false.
 */
#include "DeleteConfirmation.h"

#include <QMessageBox>

bool DeleteConfirmation::ask(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}
