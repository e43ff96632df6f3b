/*
 * The main window for computing, charting, exporting and printing reports and for showing a
 * student's change history. A changed control marks the report as not ready and restarts a short
 * timer; refresh() then reads the controls, computes and sorts in a background job, and
 * showReport() puts the result into the model, whose reset updates the chart and the history
 * action. Exports and history reading have workers of their own, so they do not wait for a report.
 * m_reportReady guards export and printing, and m_reportStatus keeps the text the status line
 * returns to after other messages.
 */
#include "ReportWindow.h"
#include "ui_ReportWindow.h"

#include "AttendanceExport.h"
#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "BackgroundWork.h"
#include "Connection.h"
#include "DateField.h"
#include "DateRange.h"
#include "DateRangeFields.h"
#include "ExportFileDialog.h"
#include "FileExport.h"
#include "HistoryDialog.h"
#include "HistoryRevert.h"
#include "ChangeRows.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "OfficeLog.h"
#include "ReportModel.h"
#include "ReportPdf.h"
#include "ReportQuery.h"
#include "ReportTable.h"
#include "ScreenReaderNames.h"
#include "WorkStopped.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>

namespace {

// Counted from the last change of a control, so typing a name leads to one computation rather than
// one for each letter.
constexpr int refreshDelayMs = 300;

} // namespace

ReportWindow::ReportWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::ReportWindow>())
    , m_model(new ReportModel(this))
    , m_reportWork(new BackgroundWork(this))
    , m_export(new FileExport(this))
    , m_historyWork(new BackgroundWork(this))
{
    ScreenReaderNames::install();
    m_ui->setupUi(this);
    m_ui->reportView->setModel(m_model);
    m_ui->reportView->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    m_ui->reportView->verticalHeader()->hide();
    m_ui->splitter->setStretchFactor(0, 3);
    m_ui->splitter->setStretchFactor(1, 2);
    m_ui->rangeProblem->hide();
    // The window's state lives in a widget of the status bar, not in a message: a menu's
    // status tip or a dialog clears messages, and the widget shows again afterwards.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusText"));
    statusBar()->addWidget(m_status, 1);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(refreshDelayMs);
    // Also asks whether an export is running, so m_export must already exist; the initialiser list
    // sees to that.
    setReportReady(false);
    m_ui->historyAction->setEnabled(false);
    m_ui->historyButton->setEnabled(false);
    ScreenReaderNames::nameWithin(this);
    // The dates are set before the controls are connected, so this does not trigger a refresh; the
    // explicit call at the end starts the first one.
    setRange(DateRange::thisMonth(QDate::currentDate()));
    connectControls();
    takeMenuShortcuts();
    scheduleRefresh();
}

ReportWindow::~ReportWindow() = default;

bool ReportWindow::isComputing() const
{
    return m_reportWork->isRunning();
}

bool ReportWindow::isExporting() const
{
    return m_export->isRunning();
}

// A field that edits text takes keys such as Ctrl+E (end of line) for itself before the
// menu's shortcut sees them; the menu's shortcuts win in every field of the window.
void ReportWindow::takeMenuShortcuts()
{
    // Covers the widgets that exist at this moment, so it has to run after setupUi(); a field
    // added later would need the filter installed separately.
    for (QWidget *field : findChildren<QWidget *>()) {
        if (field->focusPolicy() != Qt::NoFocus)
            field->installEventFilter(this);
    }
}

// Qt offers a key to the focused field as a ShortcutOverride before it tries shortcuts, and a
// field that accepts the event receives the key as ordinary input. Swallowing the event unaccepted
// keeps the field from claiming it. Other events, and keys that match no action's shortcut
// exactly, go on as usual.
bool ReportWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence typed(key->keyCombination());
        for (const QAction *action : findChildren<QAction *>()) {
            if (!action->shortcut().isEmpty() && action->shortcut().matches(typed) == QKeySequence::ExactMatch) {
                event->ignore();
                return true; // not overridden: the shortcut goes to the menu's action
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Changes two fields and so can schedule two refreshes; the second restarts the timer, and one
// computation follows.
void ReportWindow::setRange(const DateRange &range)
{
    m_ui->fromEdit->setDate(range.from);
    m_ui->toEdit->setDate(range.to);
}

void ReportWindow::showAllDates()
{
    m_ui->fromEdit->clear();
    m_ui->toEdit->clear();
}

QString ReportWindow::statusText() const
{
    return m_status->text();
}

void ReportWindow::setStatus(const QString &text)
{
    m_status->setText(text);
}

void ReportWindow::setReportReady(bool ready)
{
    m_reportReady = ready;
    // A new export has to wait for the one under way, whereas printing does not use the export
    // worker and depends on the report alone.
    m_ui->exportReportAction->setEnabled(ready && !isExporting());
    m_ui->printAction->setEnabled(ready);
}

// Relies on the order of the entries in the combo box. The first entry, and a box with nothing
// selected (-1), give the grouping by student.
Report::Grouping ReportWindow::grouping() const
{
    switch (m_ui->groupingCombo->currentIndex()) {
    case 1: return Report::Grouping::Major;
    case 2: return Report::Grouping::Teacher;
    default: return Report::Grouping::Student;
    }
}

Report::Filters ReportWindow::filters() const
{
    // Trimmed, so a field holding nothing but spaces filters like an empty one. The values go into
    // the struct by position: major, teacher, name.
    return {m_ui->majorEdit->text().trimmed(), m_ui->teacherEdit->text().trimmed(), m_ui->nameEdit->text().trimmed()};
}

void ReportWindow::connectControls()
{
    // Asked at each click rather than once, so a window left open overnight still picks the right
    // month.
    const auto today = [] { return QDate::currentDate(); };
    connect(m_ui->thisMonthButton, &QPushButton::clicked, this, [=, this] { setRange(DateRange::thisMonth(today())); });
    connect(m_ui->lastMonthButton, &QPushButton::clicked, this, [=, this] { setRange(DateRange::lastMonth(today())); });
    connect(m_ui->thisYearButton, &QPushButton::clicked, this, [=, this] { setRange(DateRange::thisYear(today())); });
    connect(m_ui->allDatesButton, &QPushButton::clicked, this, &ReportWindow::showAllDates);
    connect(m_ui->fromEdit, &QLineEdit::textChanged, this, &ReportWindow::scheduleRefresh);
    connect(m_ui->toEdit, &QLineEdit::textChanged, this, &ReportWindow::scheduleRefresh);
    connect(m_ui->groupingCombo, &QComboBox::currentIndexChanged, this, [this] {
        // The label columns depend on the grouping, so a sort column chosen for the old one may
        // mean something else in the new; sorting goes back to the first column.
        m_ui->reportView->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        scheduleRefresh();
    });
    for (QLineEdit *edit : {m_ui->majorEdit, m_ui->teacherEdit, m_ui->nameEdit})
        connect(edit, &QLineEdit::textChanged, this, &ReportWindow::scheduleRefresh);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ReportWindow::refresh);
    connect(m_ui->refreshAction, &QAction::triggered, this, &ReportWindow::refresh);

    connect(m_ui->reportView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReportWindow::updateChart);
    // A model reset clears the selection without a selectionChanged signal, so the chart and the
    // history action have to follow the reset as well.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReportWindow::updateChart);
    connect(m_ui->reportView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReportWindow::updateHistoryAction);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReportWindow::updateHistoryAction);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &ReportWindow::updateHistoryAction);
    connect(m_ui->historyAction, &QAction::triggered, this, &ReportWindow::showHistory);
    // The button triggers the action instead of calling showHistory() itself, so a disabled action
    // also stops the button.
    connect(m_ui->historyButton, &QPushButton::clicked, m_ui->historyAction, &QAction::trigger);
    connect(m_historyWork, &BackgroundWork::failed, this, [this](const QString &message) {
        setStatus(m_reportStatus);
        showError(message);
        emit historyFailed(message);
    });

    connect(m_reportWork, &BackgroundWork::failed, this, [this](const QString &message) {
        // The status line gets the message on a single line, while the box shows it as it came.
        // The text is kept because a later attempt to export quotes it as the reason.
        m_reportStatus = tr("No report: %1").arg(message.simplified());
        setStatus(m_reportStatus);
        showError(message);
        emit reportFailed(message);
    });

    connect(m_ui->exportReportAction, &QAction::triggered, this, &ReportWindow::chooseReportFile);
    connect(m_ui->exportTableAction, &QAction::triggered, this, &ReportWindow::chooseTableFile);
    connect(m_ui->printAction, &QAction::triggered, this, &ReportWindow::choosePrinter);
    connect(m_ui->quitAction, &QAction::triggered, this, &QWidget::close);

    connect(m_export, &FileExport::started, this, [this] {
        m_ui->exportTableAction->setEnabled(false);
        m_ui->exportReportAction->setEnabled(false);
    });
    connect(m_export, &FileExport::ended, this, [this] {
        m_ui->exportTableAction->setEnabled(true);
        // Uses the flag and not simply true, because the controls may have been changed while the
        // file was being written.
        m_ui->exportReportAction->setEnabled(m_reportReady);
    });
    connect(m_export, &FileExport::written, this, [this](const QString &path) {
        setStatus(tr("Wrote %1.").arg(path));
        emit exportFinished(path);
    });
    connect(m_export, &FileExport::failed, this, [this](const QString &message) {
        // Puts the report's own status back, which the failed export has not changed.
        setStatus(m_reportStatus);
        showError(message);
        emit exportFailed(message);
    });
    connect(m_export, &FileExport::stopped, this, [this](const QString &message) {
        // Stopping is the user's own wish, so it is told in the status line and logged, without an
        // error box.
        setStatus(tr("The export was stopped; no file was written."));
        qCInfo(lcOffice) << message;
        emit exportStopped();
    });
}

void ReportWindow::scheduleRefresh()
{
    // What is shown no longer answers the controls: nothing to export until it does.
    setReportReady(false);
    m_refreshTimer.start();
}

// Reads and checks the dates, takes a snapshot of the remaining controls and starts the
// computation. It is reached from the timer and from the refresh action.
void ReportWindow::refresh()
{
    // When the action comes while the timer is pending, stopping it prevents a second computation
    // of the same report.
    m_refreshTimer.stop();
    std::optional<QDate> from;
    std::optional<QDate> to;
    const std::optional<QString> problem =
        DateRangeFields(m_ui->fromEdit, m_ui->fromLabel, m_ui->toEdit, m_ui->toLabel).read(from, to);
    m_ui->rangeProblem->setVisible(problem.has_value());
    m_ui->rangeProblem->setText(problem.value_or(QString()));
    if (problem) {
        // Drops the computation under way and empties the table, so that nothing computed for
        // earlier dates stands beside the message about the present ones.
        m_reportWork->drop();
        m_model->setReport({});
        setReportReady(false);
        m_reportStatus = *problem;
        setStatus(m_reportStatus);
        return;
    }
    setReportReady(false);
    // The controls are read here and captured by value, because widgets may not be touched from
    // the worker's thread.
    const Report::Grouping grouping = this->grouping();
    const Report::Filters filters = this->filters();
    const QHeaderView *header = m_ui->reportView->horizontalHeader();
    // The order is remembered with the job, so showReport() can tell whether the user has chosen
    // another one in the meantime.
    const Sorting sorting{header->sortIndicatorSection(), header->sortIndicatorOrder()};
    setStatus(tr("Computing the report…"));
    m_reportWork->start([this, from, to, grouping, filters, sorting](const BackgroundWork::Control &)
                            -> BackgroundWork::Finish {
        QElapsedTimer timer;
        timer.start();
        // Created inside the job, so the store is used on the thread that opened it.
        AttendanceStore store;
        Report report = ReportQuery::run(store, grouping, from, to, filters);
        const int labelCount = int(report.labelFields.size());
        // The header's section can be -1 or lie beyond this report's columns. With one label the
        // valid columns are 0 to 4: the label and the four that ReportModel adds.
        if (sorting.column >= 0 && sorting.column < labelCount + 4)
            ReportModel::sortLines(report.lines, labelCount, sorting.column, sorting.order);
        qCInfo(lcOffice, "report of %lld lines in %lld ms", qlonglong(report.lines.size()), timer.elapsed());
        // The closure carries the finished report back to the window; changes to the model and the
        // widgets belong there and not in the job's body.
        return [this, report = std::move(report), sorting] { showReport(report, sorting); };
    });
}

void ReportWindow::showReport(Report report, Sorting sortedBy)
{
    const QHeaderView *header = m_ui->reportView->horizontalHeader();
    m_model->setReport(std::move(report));
    // A column head clicked while the report was computed.
    const Sorting wanted{header->sortIndicatorSection(), header->sortIndicatorOrder()};
    // The lines arrive already sorted by sortedBy, so a second sort is needed just when the header
    // says something else: a job started with column 0 is sorted again if the user has clicked
    // column 2 since.
    if (wanted != sortedBy && wanted.column >= 0 && wanted.column < m_model->columnCount())
        m_model->sort(wanted.column, wanted.order);
    m_ui->reportView->resizeColumnsToContents();
    // Set after the model holds the new report, so an export cannot pick up the previous one.
    setReportReady(true);
    // Counts the report's lines without the totals row.
    m_reportStatus = tr("%n line(s)", nullptr, int(m_model->report().lines.size()));
    setStatus(m_reportStatus);
    emit reportShown();
}

void ReportWindow::updateChart()
{
    QList<int> rows;
    for (const QModelIndex &index : m_ui->reportView->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows() need not come in table order; rows picked as 4 and then 1 are charted as 1,
    // 4.
    std::sort(rows.begin(), rows.end());
    // With no selection, or with the totals row alone, the whole report is charted.
    if (rows.isEmpty() || (rows.size() == 1 && m_model->isTotals(rows.first()))) {
        rows.clear();
        for (int row = 0; row < m_model->report().lines.size(); ++row)
            rows << row;
    }
    QList<HoursChart::Bar> bars;
    const ReportTable table(m_model->report());
    for (const int row : std::as_const(rows)) {
        // The totals row gives nullptr and is left out when it is selected along with other rows;
        // its sum would dwarf the other bars.
        if (const Report::Line *line = m_model->lineAt(row))
            bars.append({ReportTable::printable(table.barLabel(*line)), line->milliseconds});
    }
    m_ui->hoursChart->setBars(bars);
}

// Returns the line whose history can be shown, or nullptr unless the report is grouped by student
// and exactly one row with a name is selected. The pointer leads into the model's report and must
// not be kept across a reset.
const Report::Line *ReportWindow::selectedStudent() const
{
    if (m_model->report().grouping != Report::Grouping::Student)
        return nullptr;
    const QModelIndexList rows = m_ui->reportView->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return nullptr;
    const Report::Line *line = m_model->lineAt(rows.first().row());
    return line && !line->labels.isEmpty() && !line->labels.first().isEmpty() ? line : nullptr;
}

void ReportWindow::updateHistoryAction()
{
    const bool one = selectedStudent() != nullptr;
    m_ui->historyAction->setEnabled(one);
    m_ui->historyButton->setEnabled(one);
}

void ReportWindow::showHistory()
{
    const Report::Line *line = selectedStudent();
    if (!line)
        return;
    // Copied, because the job outlasts this call and the report behind the line may be replaced
    // meanwhile.
    const QString name = line->labels.first();
    setStatus(tr("Reading the change history of %1…").arg(name));
    m_historyWork->start([this, name](const BackgroundWork::Control &) -> BackgroundWork::Finish {
        AttendanceStore store;
        Connection &connection = store.connection();
        const QString table = AttendanceTable::sqlTableName();
        // Checked before reading, so that a database without the history gets an explanation of
        // how to add it instead of a bare query error.
        if (!HistorySchema::isInstalled(connection, table))
            // kaoqin-admin history's own words.
            throw DatabaseError(QCoreApplication::translate(
                                    "HistoryCommand", "%1 has no history of the table %2 yet: kaoqin-admin upgrade adds it")
                                    .arg(connection.description(), table));
        QList<HistoryRow> lines = ChangeRows::read(connection, name);
        return [this, name, lines = std::move(lines)] {
            setStatus(m_reportStatus);
            // Built in the closure and not in the job above, since widgets have to be created on
            // the GUI thread.
            auto *dialog = new HistoryDialog(name, lines, this);
            // The dialog is shown without blocking and nothing else deletes it; without this,
            // closed dialogs would pile up as children of the window.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setReverter([](qint64 entry) {
                // Each undo opens a store of its own, as the one used for reading ended with its
                // job. An error thrown here is caught and shown by the dialog.
                AttendanceStore store;
                return HistoryRevert(store.connection(), AttendanceTable::sqlTableName(), AttendanceTable::fields())
                    .revert(entry)
                    .done;
            });
            // An undo adds an entry to the history, so the list is read anew into a fresh dialog.
            // Deletion on close is deferred, which lets the dialog's own method return normally
            // after emitting reverted.
            connect(dialog, &HistoryDialog::reverted, this, [this, dialog] {
                dialog->close();
                showHistory();
            });
            dialog->show();
            emit historyShown();
        };
    });
}

// The index of the chosen format is cast to ReportFile::Format, so the filters and suffixes must
// stay in the order of that enumeration.
void ReportWindow::chooseReportFile()
{
    const ExportFileDialog::Choice choice = ExportFileDialog::choose(this, tr("Export the report"), tr("report"),
                                         {tr("PDF document (*.pdf)"), tr("Excel workbook (*.xlsx)"),
                                          tr("CSV file (*.csv)")},
                                         {QStringLiteral("pdf"), QStringLiteral("xlsx"), QStringLiteral("csv")});
    if (!choice.path.isEmpty())
        exportReportTo(choice.path, ReportFile::Format(choice.format));
}

void ReportWindow::chooseTableFile()
{
    const ExportFileDialog::Choice choice = ExportFileDialog::choose(this, tr("Export the attendance table"), tr("attendance"),
                                         {tr("Excel workbook (*.xlsx)"), tr("CSV file (*.csv)")},
                                         {QStringLiteral("xlsx"), QStringLiteral("csv")});
    if (!choice.path.isEmpty())
        exportTableTo(choice.path, choice.format == 0);
}

void ReportWindow::exportReportTo(const QString &path, ReportFile::Format format)
{
    // The kept status gives the reason, for example a problem with the dates or the message of a
    // failed computation.
    if (!m_reportReady) {
        showError(tr("There is no report to export: %1").arg(m_reportStatus));
        return;
    }
    // The job holds its own copy of the report, so changing the controls during the export does
    // not alter what is written.
    m_export->start(path, [report = m_model->report(), path, format](const auto &) {
        ReportFile::write(report, format, path, true);
    });
}

// Exports the attendance table and not the report shown, so it needs no finished report and
// ignores the controls.
void ReportWindow::exportTableTo(const QString &path, bool xlsx)
{
    m_export->start(path, [path, xlsx](const std::function<bool(qint64, qint64)> &progress) {
        AttendanceExport::Options options;
        options.format = xlsx ? AttendanceExport::Format::Xlsx : AttendanceExport::Format::Csv;
        options.output = path;
        options.force = true; // the file dialog asked
        // Passes the job's callback on to the exporter; this is the way both the progress dialog
        // and Cancel are served.
        options.progress = progress;
        AttendanceExport(options).run();
    });
}

void ReportWindow::cancelExport()
{
    m_export->cancel();
}

void ReportWindow::choosePrinter()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ReportTable(m_model->report()).title());
    // Set before the print dialog is created, so the dialog starts from the report's page layout.
    printer.setPageLayout(ReportPdf::pageLayout());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printReport(printer);
}

// Paints on the calling thread, so the window does not respond until the pages are handed over. No
// background worker reports errors here, which is why they are caught on the spot.
void ReportWindow::printReport(QPrinter &printer)
{
    if (!m_reportReady) {
        showError(tr("There is no report to print: %1").arg(m_reportStatus));
        return;
    }
    try {
        const Report report = m_model->report();
        const ReportTable table(report);
        ReportPdf::useMargins(printer);
        ReportPdf(table).paint(printer);
    } catch (const KaoqinError &error) {
        showError(error.message());
    }
}

// Blocks until the box is closed, so handlers that emit a signal after calling it do so once the
// user has answered.
void ReportWindow::showError(const QString &message)
{
    QMessageBox::critical(this, windowTitle(), message);
}
