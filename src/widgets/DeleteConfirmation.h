#pragma once

class QWidget;

// The "Delete record?" question the grid and the navigator ask before deleting a row.
class DeleteConfirmation
{
public:
    // True when the operator pressed OK.
    static bool ask(QWidget *parent);
};
