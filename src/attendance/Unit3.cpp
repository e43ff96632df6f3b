/*
 * Ties the window's buttons to AttendanceCommands, which change Table1, the one data set that the
 * grid and the navigator share. unlock() opens the grid and navigator for editing, and
 * Button4Click() locks them again before it closes the window. Stamps take their time from m_clock
 * and their format from m_timeLocale, which the grid's model is given too.
 */
#include "Unit3.h"

#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "DbGridModel.h"
#include "HandlerGuard.h"
#include "Table.h"

#include <QPushButton>

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
    , m_clock([] { return QTime::currentTime(); })
    , m_timeLocale(QLocale::system())
{
    setupUi(this);
    // A .ui file holds one family; "宋体" alone resolves to a Latin face where it is
    // not installed, so the CJK faces closest to it follow.
    QFont windowFont = font();
    // Set in code after setupUi(), which would otherwise put the form's own font back over it.
    windowFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    windowFont.setPixelSize(14);
    setFont(windowFont);
    move(-4, -4);

    Table1 = AttendanceTable::create(this);
    // If open() throws, the constructor ends here and the QWidget base deletes the data set as its
    // child.
    Table1->open();
    Table1->followOthers();
    DBGrid1->setTable(Table1);
    DBNavigator1->setTable(Table1);
    DBGrid1->gridModel()->setLocale(m_timeLocale);

    HandlerGuard::connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    HandlerGuard::connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    HandlerGuard::connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    HandlerGuard::connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
    HandlerGuard::connect(Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
    HandlerGuard::connect(Button6, &QPushButton::clicked, this, &TForm3::Button6Click);
}

void TForm3::unlock()
{
    DBNavigator1->show();
    DBGrid1->setReadOnly(false);
}

void TForm3::enableTotalTimeButton()
{
    Button6->setEnabled(true);
}

void TForm3::setClock(Clock clock)
{
    // The clock is called anew for each stamp, so it must not be empty: calling an empty
    // std::function throws.
    m_clock = std::move(clock);
}

void TForm3::setTimeLocale(const QLocale &locale)
{
    m_timeLocale = locale;
    // Changed together with m_timeLocale, so that the grid and the stamps keep to one locale.
    DBGrid1->gridModel()->setLocale(locale);
}

void TForm3::Button1Click()
{
    AttendanceCommands::registerEntry(*Table1, Edit1->text(), ComboBox1->currentText(), Edit2->text());
}

void TForm3::Button2Click()
{
    stampTime(AttendanceTable::classStart);
}

void TForm3::Button3Click()
{
    stampTime(AttendanceTable::classEnd);
    // Reached only when the stamp went through; if stampTime() throws, the button stays as it was.
    enableTotalTimeButton();
}

void TForm3::Button4Click()
{
    // Locked before close(), so the window is already locked if the close is refused or the window
    // is shown again.
    DBNavigator1->hide();
    DBGrid1->setReadOnly(true);
    Button6->setEnabled(false);
    close();
}

void TForm3::Button5Click()
{
    Q_EMIT unlockWindowRequested();
}

void TForm3::Button6Click()
{
    AttendanceCommands::totalTime(*Table1);
}

void TForm3::stampTime(const QString &field)
{
    AttendanceCommands::stampTime(*Table1, field, m_clock(), m_timeLocale);
}
