#pragma once

#include "UnlockCodes.h"
#include "ui_Unit4.h"

#include <QWidget>

// The unlock window: a masked entry for the four-byte unlock code. It announces a right
// code with a signal; any four-byte entry is then cleared and the window hidden.
class TForm4 : public QWidget, public Ui::TForm4
{
    Q_OBJECT

public:
    // Checks entries against the codes configured in kaoqin.ini.
    explicit TForm4(QWidget *parent = nullptr);
    TForm4(UnlockCodes codes, QWidget *parent = nullptr);
    ~TForm4() override;

    // Shows the window, not modal, in front of the others; shown already, it is only raised.
    void showInFront();

Q_SIGNALS:
    // The unlock code was typed; emitted before the entry is cleared and the window hidden.
    void unlocked();
    // The second unlock code was typed. It belongs to the student register window, which
    // this program never creates.
    void secondCodeEntered();

public Q_SLOTS:
    void Edit1Change();

private:
    UnlockCodes m_codes;
};
