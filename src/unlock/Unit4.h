#pragma once

#include "UnlockCodes.h"
#include "ui_Unit4.h"

#include <QWidget>

// The unlock window: a masked entry for the four-byte unlock code. The right code
// unlocks the attendance window; any four-byte entry is then cleared and the window hidden.
class TForm4 : public QWidget, public Ui::TForm4
{
    Q_OBJECT

public:
    // Checks entries against the codes configured in kaoqin.ini.
    explicit TForm4(QWidget *parent = nullptr);
    TForm4(UnlockCodes codes, QWidget *parent = nullptr);
    ~TForm4() override;

public Q_SLOTS:
    void Edit1Change();

private:
    UnlockCodes m_codes;
};

extern TForm4 *Form4;
