#pragma once

#include "HistoryRows.h"

#include <QDialog>

#include <memory>

class HistoryModel;
namespace Ui {
class HistoryDialog;
}

// The change history of the records with one name, as kaoqin-admin history --name lists it.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    HistoryDialog(const QString &name, QList<HistoryRow> rows, QWidget *parent = nullptr);
    ~HistoryDialog() override;

    HistoryModel *model() const { return m_model; }

private:
    std::unique_ptr<Ui::HistoryDialog> m_ui;
    HistoryModel *m_model;
};
