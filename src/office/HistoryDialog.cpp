/*
 * Shows the recorded changes of one name in a table and, once given a reverter, lets the user undo
 * the selected one. The constructor fills the model and attaches it to the view; setReverter()
 * adds the button and follows the view's selection. The undo itself is the caller's function: its
 * returned text is shown to the user, and reverted then tells the owner that the lines shown are
 * out of date.
 */
#include "HistoryDialog.h"
#include "ui_HistoryDialog.h"

#include "HistoryModel.h"

#include "KaoqinError.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>

HistoryDialog::HistoryDialog(const QString &name, QList<HistoryLine> lines, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::HistoryDialog>())
    , m_model(new HistoryModel(this))
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Change history of %1").arg(name));
    // Has to look at lines before they are moved into the model below.
    m_ui->personLabel->setText(lines.isEmpty() ? tr("No change to the records of %1 is recorded.").arg(name)
                                               : tr("Changes to the records of %1, newest first:").arg(name));
    m_model->setLines(std::move(lines));
    m_ui->historyView->setModel(m_model);
    m_ui->historyView->verticalHeader()->hide();
    m_ui->historyView->resizeColumnsToContents();
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::setReverter(std::function<QString(qint64)> revert)
{
    m_revert = std::move(revert);
    // ActionRole keeps the dialog open when the button is clicked. Each call adds a button, so a
    // dialog is given its reverter once.
    m_revertButton = m_ui->buttonBox->addButton(tr("Revert this change"), QDialogButtonBox::ActionRole);
    m_revertButton->setEnabled(false);
    // The selection model comes with setModel(), which the constructor has already called;
    // connecting before that would follow a different object.
    connect(m_ui->historyView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_revertButton->setEnabled(m_ui->historyView->selectionModel()->hasSelection()); });
    connect(m_revertButton, &QPushButton::clicked, this, &HistoryDialog::revertSelected);
}

void HistoryDialog::revertSelected()
{
    const QModelIndexList rows = m_ui->historyView->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_revert)
        return;
    const HistoryLine &line = m_model->lines().at(rows.first().row());
    const auto answer = QMessageBox::question(
        this, tr("Revert this change"),
        tr("Undo entry #%1 (%2 of record %3, %4)? The undo is recorded in the history as a change of its own.")
            .arg(line.entry)
            .arg(line.action, line.record, line.when));
    if (answer != QMessageBox::Yes)
        return;
    try {
        // The undo runs while the arguments are evaluated, before the box opens. When it throws,
        // neither this box nor reverted happens, and the warning shows the reason.
        QMessageBox::information(this, tr("Revert this change"), m_revert(line.entry));
        emit reverted();
    } catch (const KaoqinError &error) {
        QMessageBox::warning(this, tr("Revert this change"), error.message());
    }
}
