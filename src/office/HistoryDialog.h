#pragma once

#include "HistoryLines.h"

#include <QDialog>

#include <functional>
#include <memory>

class HistoryModel;
class QPushButton;
namespace Ui {
class HistoryDialog;
}

// The change history of the records with one name, as kaoqin-admin history --name lists it.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    HistoryDialog(const QString &name, QList<HistoryLine> lines, QWidget *parent = nullptr);
    ~HistoryDialog() override;

    HistoryModel *model() const { return m_model; }

    // Shows 撤销此修改, which undoes the selected line's entry through revert after a
    // confirmation; revert returns what it did and throws KaoqinError when it refuses.
    void setReverter(std::function<QString(qint64 entry)> revert);
    QPushButton *revertButton() const { return m_revertButton; }

Q_SIGNALS:
    void reverted();

private:
    void revertSelected();

    std::function<QString(qint64)> m_revert;
    QPushButton *m_revertButton = nullptr;
    std::unique_ptr<Ui::HistoryDialog> m_ui;
    HistoryModel *m_model;
};
