#pragma once

#include <QObject>

class QWidget;

// The names a screen reader says for the office's windows and every dialog they open (Qt's
// file and print dialogs and message boxes too): without the mnemonic, so that 从(&O) reads
// as 从 rather than 从(O), and a field by its label rather than by its value. Qt strips the
// '&' but keeps the "(O)" of the Chinese style in the names of labels, buttons, tabs and
// menu items.
class ScreenReaderNames : public QObject
{
    Q_OBJECT
public:
    // Names the fields, buttons and tabs of every widget of the application whenever it is
    // shown; menu items are named as the reader asks for them, and combo boxes by their
    // names rather than their choices. Once per application, before the first window is
    // made (Qt keeps the first interface it made for a widget). Names given by hand are kept.
    static void install();
    // Names the fields, buttons and tabs within root now, before it is shown.
    static void nameWithin(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    static void name(QWidget *widget);
};
