#pragma once

#include "Report.h"
#include "ReportFile.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>
#include <optional>

class BackgroundWork;
class FileExport;
class QLabel;
class QPrinter;
class ReportModel;
struct DateRange;
namespace Ui {
class ReportWindow;
}

// 考勤报表: the office's window on the class-hour reports. The range, grouping and
// filters make a report, computed on a thread of its own (with its own connection to
// kq) so that the window keeps answering; a sortable table with a totals row and a
// chart of the hours beside it. Exports the report (pdf, xlsx, csv) and the whole
// attendance table (xlsx, csv) with a progress bar and Cancel, and prints the report.
// Opens the change history of a student's records, read on a thread of its own too.
// Errors show in a box with the command line's messages.
class ReportWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ReportWindow(QWidget *parent = nullptr);
    ~ReportWindow() override;

    ReportModel *model() const { return m_model; }
    bool isComputing() const;
    bool isExporting() const;

    void setRange(const DateRange &range);
    // Empties both date fields: every class, those without a date too.
    void showAllDates();
    // What the status bar says of the window's state (the lines, a problem, a file written).
    QString statusText() const;
    // The report the controls ask for now.
    Report::Grouping grouping() const;
    Report::Filters filters() const;

public slots:
    // Computes the report for the controls' current values.
    void refresh();
    void exportReportTo(const QString &path, ReportFile::Format format);
    void exportTableTo(const QString &path, bool xlsx);
    void printReport(QPrinter &printer);
    // Asks the export under way to stop; it leaves no file.
    void cancelExport();
    // Opens the change history of the selected student (grouped by student, one line).
    void showHistory();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void reportShown();
    void reportFailed(const QString &message);
    void exportFinished(const QString &path);
    void exportFailed(const QString &message);
    void exportStopped();
    void historyShown();
    void historyFailed(const QString &message);

private:
    struct Sorting
    {
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool operator==(const Sorting &) const = default;
    };

    void takeMenuShortcuts();
    void connectControls();
    // Whether the report shown answers the controls, so that it may be exported and printed.
    void setReportReady(bool ready);
    void setStatus(const QString &text);
    void scheduleRefresh();
    void showReport(Report report, Sorting sortedBy);
    void updateChart();
    // The selected student's line, or nullptr unless exactly one is selected in a report by student.
    const Report::Line *selectedStudent() const;
    void updateHistoryAction();
    void chooseReportFile();
    void chooseTableFile();
    void choosePrinter();
    // The report window's own error box, modal over it with its title: its work fails
    // on threads of its own, outside the handlers whose errors the ErrorReporter shows.
    void showError(const QString &message);

    std::unique_ptr<Ui::ReportWindow> m_ui;
    ReportModel *m_model;
    BackgroundWork *m_reportWork;
    FileExport *m_export;
    BackgroundWork *m_historyWork;
    QTimer m_refreshTimer;
    QLabel *m_status = nullptr;
    QString m_reportStatus;
    bool m_reportReady = false;
};
