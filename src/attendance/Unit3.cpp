#include "Unit3.h"

#include "AttendanceTable.h"
#include "ClassTotals.h"
#include "DbGridModel.h"
#include "HandlerGuard.h"
#include "TimeOfDay.h"
#include "Unit4.h"

#include <QPushButton>

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
    , m_clock([] { return QTime::currentTime(); })
    , m_timeLocale(QLocale::system())
{
    setupUi(this);
    // A .ui file holds one family; "宋体" alone resolves to a Latin face where it is
    // not installed, so the CJK faces closest to it follow.
    QFont windowFont = font();
    windowFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    windowFont.setPixelSize(14);
    setFont(windowFont);
    move(-4, -4);

    Table1 = AttendanceTable::create(this);
    Table1->open();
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
    m_clock = std::move(clock);
}

void TForm3::setTimeLocale(const QLocale &locale)
{
    m_timeLocale = locale;
    DBGrid1->gridModel()->setLocale(locale);
}

void TForm3::Button1Click()
{
    // By name, so a column dragged in the grid cannot change which fields are filled.
    Table1->insertWithValues({{AttendanceTable::name, Edit1->text()},
                              {AttendanceTable::major, ComboBox1->currentText()},
                              {AttendanceTable::teacher, Edit2->text()}});
}

void TForm3::Button2Click()
{
    stampTime(AttendanceTable::classStart);
}

void TForm3::Button3Click()
{
    stampTime(AttendanceTable::classEnd);
    enableTotalTimeButton();
}

void TForm3::Button4Click()
{
    DBNavigator1->hide();
    DBGrid1->setReadOnly(true);
    Button6->setEnabled(false);
    close();
}

void TForm3::Button5Click()
{
    Form4->show();
    Form4->raise();
    Form4->activateWindow();
}

void TForm3::Button6Click()
{
    Table1->edit();
    const qint64 accumulated = TimeOfDay::millisecondsOf(Table1->fieldValue(AttendanceTable::accumulated));
    const qint64 start = TimeOfDay::millisecondsOf(Table1->fieldValue(AttendanceTable::classStart));
    const qint64 end = TimeOfDay::millisecondsOf(Table1->fieldValue(AttendanceTable::classEnd));
    const ClassTotals totals = ClassTotals::of(start, end, accumulated);
    Table1->setFieldValue(AttendanceTable::classLength, TimeOfDay::fromMilliseconds(totals.length));
    Table1->setFieldValue(AttendanceTable::accumulated, TimeOfDay::fromMilliseconds(totals.accumulated));
    Table1->post();
}

void TForm3::stampTime(const QString &field)
{
    Table1->edit();
    // Through the long time format, as typed text would go: the stamp keeps whole seconds.
    Table1->setFieldText(field, TimeOfDay::formatLong(m_clock(), m_timeLocale), m_timeLocale);
    Table1->post();
}
