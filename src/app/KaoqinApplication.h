#pragma once

#include "StaleInput.h"

#include <QApplication>

#include <functional>
#include <memory>

class TForm3;
class TForm4;

// The two windows, set by createWindows and cleared with the application object.
extern TForm3 *Form3;
extern TForm4 *Form4;

// The application object: named after the program file, it creates the windows in
// their order, wires them to each other, owns them, and runs until the main window closes.
class KaoqinApplication : public QApplication
{
    Q_OBJECT

public:
    KaoqinApplication(int &argc, char **argv);
    ~KaoqinApplication() override;

    // The program file's name without its folder.
    QString moduleName() const;

    // Creates the windows, none of them shown; throws KaoqinError when one cannot be
    // created (the attendance table does not open), leaving no window behind.
    void createWindows();
    // Start-up: creates the windows with create (createWindows by default), then runs.
    // An error of any kind while they are created is shown in the "Application Error"
    // box instead, and gives exit code 1.
    int start();
    int start(const std::function<void()> &create);
    // Shows the main window and runs the event loop until it closes; returns the event
    // loop's exit code.
    int run();

    // A last net for an error that leaves an event by a way the handler guard does not
    // see; drops input that piled up while the window was busy (StaleInput).
    bool notify(QObject *receiver, QEvent *event) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_programPath;
    StaleInput m_staleInput;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm4> m_form4; // destroyed before the attendance window
};
