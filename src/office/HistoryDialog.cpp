#include "HistoryDialog.h"
#include "ui_HistoryDialog.h"

#include "HistoryModel.h"

#include <QHeaderView>

HistoryDialog::HistoryDialog(const QString &name, QList<HistoryRow> rows, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::HistoryDialog>())
    , m_model(new HistoryModel(this))
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Change history of %1").arg(name));
    m_ui->personLabel->setText(rows.isEmpty() ? tr("No change to the records of %1 is recorded.").arg(name)
                                               : tr("Changes to the records of %1, newest first:").arg(name));
    m_model->setRows(std::move(rows));
    m_ui->historyView->setModel(m_model);
    m_ui->historyView->verticalHeader()->hide();
    m_ui->historyView->resizeColumnsToContents();
}

HistoryDialog::~HistoryDialog() = default;
