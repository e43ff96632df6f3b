/*
 * Drives a TForm3 with mouse and key events over a database file and checks the outcome on several
 * sides: the widgets, the state of Table1 and the values read back from the file. A test usually
 * seeds rows with addRow, opens the window with openWindow, sets m_now to the time the next stamp
 * should take, clicks, and then reads the file through stored or storedTime. Rows, file
 * permissions and page damage have to be in place before openWindow, because the window reads the
 * table as it opens. Where an error is expected, a ModalBox is created before the action that
 * raises it and asked afterwards what it saw.
 */
#include "AttendanceTable.h"
#include "DbGridModel.h"
#include "ModalBox.h"
#include "PageDamage.h"
#include "Table.h"
#include "TestDatabase.h"
#include "TimeOfDay.h"
#include "Unit3.h"
#include "UnwritableFile.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace AttendanceTable;

namespace {


// Text that does not parse becomes a null QTime, which differs from every valid time, midnight
// included.
QTime time(const QString &text)
{
    return TimeOfDay::fromStorage(text).value_or(QTime());
}

} // namespace

// The attendance window over a real SQLite file: its layout, register, the lock, and the
// class time commands.
class AttendanceWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase runs once, while init and cleanup run around
    // every test function and again around each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the function of the same name, which then runs
    // once per row and picks up its values with QFETCH.
    void layout_data();
    void layout();
    void startsLocked();
    void quickModifyAsksForTheUnlockWindow();
    void registerEntry_data();
    void registerEntry();
    void registerTwiceAddsTwoRows();
    void registerRefusedByReadOnlyFile();
    void unlockAndExit_data();
    void unlockAndExit();

    void totals_data();
    void totals();
    void totalNeedsEveryTime_data();
    void totalNeedsEveryTime();
    void totalWorksOnceAccumulatedTimeIsTyped();
    void classStartOnEmptyTable();
    void secondClassStartKeepsTheLater();
    void totalButtonFollowsClassEnd();
    void failedClassEndKeepsTotalButton_data();
    void failedClassEndKeepsTotalButton();
    void stampText_data();
    void stampText();
    void readErrorAtDamagedPage();

private:
    void openWindow();
    void click(QAbstractButton *button);
    void addRow(const QVariantList &values);
    // A negative row counts from the end, so the default reads the last row, which is where a
    // newly registered entry lands.
    QVariant stored(const QString &field, int row = -1) const;
    QTime storedTime(const QString &field, int row = -1) const;

    // Declared before the form on purpose: members are destroyed in reverse order, so the window
    // goes before its database even without cleanup.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TForm3> m_form;
    // The time the window's clock reports. Tests change it between clicks to give successive
    // stamps different times.
    QTime m_now;
};

void AttendanceWindowTest::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("kaoqin"));
}

void AttendanceWindowTest::init()
{
    // A new database for each data row, so no row written by one case is seen by the next. The
    // clock also returns to eight, which tests that never set it rely on.
    m_db = std::make_unique<TestDatabase>();
    m_now = QTime(8, 0);
}

void AttendanceWindowTest::cleanup()
{
    // The window has to go while the database object it works on still exists.
    m_form.reset();
    m_db.reset();
}

void AttendanceWindowTest::openWindow()
{
    m_form = std::make_unique<TForm3>();
    // The lambda reads m_now when the window asks for the time, not when the clock is installed,
    // so a later change to m_now takes effect without reopening.
    m_form->setClock([this] { return m_now; });
    // A fixed 24-hour locale keeps the stamps independent of the machine's settings. stampText
    // replaces it after opening.
    m_form->setTimeLocale(QLocale(QLocale::German, QLocale::Germany));
    m_form->show();
    m_form->activateWindow();
    // Key presses and focus changes depend on the window being active, so no test goes on before
    // that.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void AttendanceWindowTest::click(QAbstractButton *button)
{
    // A mouse click on a disabled button is silently ignored. Checking first puts the failure here
    // instead of in some later comparison of stored values.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Name, major, teacher, then the four times of the commands (stored form or null).
void AttendanceWindowTest::addRow(const QVariantList &values)
{
    // Values bind by position: start, end, length and accumulated time follow the three names, and
    // {} binds as null. Date and status are not listed, so tests that look at them start from
    // empty fields.
    m_db->exec(QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"该次上课时间\", "
                              "\"该次下课时间\", \"本次上课共用时间\", \"累计时间\") VALUES (?, ?, ?, ?, ?, ?, ?)"),
               values);
}

QVariant AttendanceWindowTest::stored(const QString &field, int row) const
{
    // With two rows and row -1 the index is 2 - 1 = 1, the last row. On an empty table it is -1,
    // for which QList::value returns an invalid QVariant instead of failing.
    const QVariantList values = m_db->column(field);
    const QVariant value = values.value(row < 0 ? values.size() + row : row);
    // A database null can arrive as a null that still carries a type, and that does not compare
    // equal to a plain QVariant(). Turning it into QVariant() lets tests compare empty fields
    // directly.
    return value.isNull() ? QVariant() : value;
}

QTime AttendanceWindowTest::storedTime(const QString &field, int row) const
{
    return time(stored(field, row).toString());
}

void AttendanceWindowTest::layout_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accessibleName");

    // Rectangles are x, y, width and height in the window's coordinates, whatever parent the
    // component sits in.
    QTest::newRow("Label1") << "Label1" << QRect(76, 36, 28, 14) << "姓名" << "姓名";
    QTest::newRow("Label2") << "Label2" << QRect(72, 68, 28, 14) << "专业" << "专业";
    QTest::newRow("Label3") << "Label3" << QRect(56, 96, 56, 14) << "授课老师" << "授课老师";
    QTest::newRow("Edit1") << "Edit1" << QRect(119, 32, 143, 22) << "" << "姓名";
    QTest::newRow("Button1") << "Button1" << QRect(280, 32, 73, 25) << "登  记" << "登  记";
    QTest::newRow("Button2") << "Button2" << QRect(376, 32, 75, 25) << "上课时间" << "上课时间";
    QTest::newRow("Button3") << "Button3" << QRect(472, 32, 75, 25) << "下课时间" << "下课时间";
    QTest::newRow("Button4") << "Button4" << QRect(576, 32, 75, 25) << "退  出" << "退  出";
    QTest::newRow("ComboBox1") << "ComboBox1" << QRect(120, 64, 145, 22) << "" << "专业";
    QTest::newRow("Button5") << "Button5" << QRect(280, 72, 233, 25) << "快速修改数据库" << "快速修改数据库";
    QTest::newRow("DBGrid1") << "DBGrid1" << QRect(16, 128, 769, 297) << "" << "考勤记录";
    QTest::newRow("Edit2") << "Edit2" << QRect(120, 96, 145, 22) << "" << "授课老师";
    QTest::newRow("DBNavigator1") << "DBNavigator1" << QRect(58, 445, 690, 44) << "" << "";
    QTest::newRow("Button6") << "Button6" << QRect(544, 72, 105, 25) << "合计时间" << "合计时间";
}

// Unlocked, every component shows where the operator looks for it: a click anywhere in
// its rectangle lands on it, it shows its caption in the window's font, and a screen
// reader names it (an entry by its label).
void AttendanceWindowTest::layout()
{
    QFETCH(QString, component);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, accessibleName);

    openWindow();
    // The navigator is hidden while the window is locked, so without this its row would fail the
    // visibility check.
    m_form->unlock();
    m_form->enableTotalTimeButton();
    auto *widget = m_form->findChild<QWidget *>(component);
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    // mapTo translates through any parents in between, so a component inside a container is still
    // measured from the window's corner.
    QCOMPARE(QRect(widget->mapTo(m_form.get(), QPoint(0, 0)), widget->size()), geometry);
    // QRect's bottom right is the last pixel inside: for Button1 it is 280 + 73 - 1 = 352 and 32 +
    // 25 - 1 = 56. All three points therefore have to hit the component itself.
    for (const QPoint corner : {geometry.topLeft(), geometry.bottomRight(), geometry.center()}) {
        const QWidget *hit = m_form->childAt(corner);
        // childAt returns the deepest widget, for example the line edit inside an editable combo
        // box, so a descendant counts as a hit too.
        QVERIFY2(hit && (hit == widget || widget->isAncestorOf(hit)),
                 qPrintable(QStringLiteral("at %1,%2: %3").arg(corner.x()).arg(corner.y())
                                .arg(hit ? hit->objectName() : QStringLiteral("nothing"))));
    }
    // Labels, buttons and line edits have a text property, a combo box has currentText. The grid
    // and the navigator are expected to have neither, and the invalid QVariant then reads as an
    // empty string.
    const QVariant shown = widget->property("text").isValid() ? widget->property("text") : widget->property("currentText");
    QCOMPARE(shown.toString(), text);
    // pixelSize is -1 for a font sized in points, so this also proves that the size was set in
    // pixels.
    QCOMPARE(widget->font().pixelSize(), 14);
    // families gives what was requested, not what the system substituted, so the check holds on a
    // machine without this font.
    QCOMPARE(widget->font().families().first(), QStringLiteral("宋体"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
}

// At start the window is locked: typing into the grid opens no cell, Insert adds no row,
// no navigator button is there to click, and the total time button does nothing. Tab
// walks the components in their order.
void AttendanceWindowTest::startsLocked()
{
    addRow({"张三", "会计", "王老师", "08:00:00.000", "09:00:00.000", {}, {}});
    openWindow();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Form3"));

    DbGrid *grid = m_form->DBGrid1;
    grid->setFocus();
    QTest::keyClicks(grid, QStringLiteral("Li"));
    QTest::keyClick(grid, Qt::Key_F2);
    // An open cell editor is the index widget of its cell, so a null pointer means neither the
    // typed letters nor F2 started editing.
    QVERIFY(!grid->indexWidget(grid->currentIndex()));
    QTest::keyClick(grid, Qt::Key_Insert);
    // Down is pressed on the last row, the place where moving on could append a row. The checks
    // below cover the dataset, the grid and the file separately.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(m_form->Table1->state(), Table::State::Browse);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(m_db->column(AttendanceTable::name), QVariantList{"张三"});

    // childAt skips hidden widgets, so while the navigator is hidden this finds whatever else is
    // there, or nothing.
    const QWidget *atNavigator = m_form->childAt(QRect(58, 445, 690, 44).center());
    QVERIFY(!atNavigator || !m_form->DBNavigator1->isAncestorOf(atNavigator));
    {
        // Enabled, it would say the row has no accumulated time.
        ModalBox box;
        // Sent directly and not through click(), which insists on an enabled button.
        QTest::mouseClick(m_form->Button6, Qt::LeftButton);
        QCOMPARE(box.seen(), QString());
    }

    QStringList majors;
    for (int i = 0; i < m_form->ComboBox1->count(); ++i)
        majors << m_form->ComboBox1->itemText(i);
    QCOMPARE(majors, QStringList({"会计", "计算机应用", "网络与维护", "社会经济学", "艺体", "外语(英语)", "心理学"}));
    QVERIFY(m_form->ComboBox1->isEditable());

    // The grid keeps Tab for its cells; from the teacher's entry Tab goes on past the
    // hidden navigator.
    m_form->enableTotalTimeButton();
    // Each Tab goes to the widget that has focus at that moment, not to the starting one, so the
    // list records the walk as a user would see it.
    const auto tabs = [&](QWidget *from, int presses) {
        from->setFocus();
        QStringList visited;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        return visited;
    };
    // The walk stops at the grid, which keeps Tab for itself, so the second walk starts afresh
    // from Edit2. Button6 can appear there because it was enabled just above.
    QCOMPARE(tabs(m_form->Edit1, 7),
             QStringList({"Button1", "Button2", "Button3", "Button4", "ComboBox1", "Button5", "DBGrid1"}));
    QCOMPARE(tabs(m_form->Edit2, 2), QStringList({"Button6", "Edit1"}));
}

// "快速修改数据库" asks for the unlock window and leaves this one as it was.
void AttendanceWindowTest::quickModifyAsksForTheUnlockWindow()
{
    openWindow();
    // The window only emits the request. With nothing connected to it but the spy, it must still
    // be locked afterwards.
    QSignalSpy asked(m_form.get(), &TForm3::unlockWindowRequested);
    click(m_form->Button5);
    QCOMPARE(asked.count(), 1);
    QVERIFY(m_form->DBNavigator1->isHidden());
    QVERIFY(m_form->DBGrid1->isReadOnly());
}

void AttendanceWindowTest::registerEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("major");
    QTest::addColumn<QString>("teacher");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QVariantList>("expected");

    // Entries left blank are expected as nulls in the file, not as empty strings.
    const QVariant empty;
    QTest::newRow("locked") << "张三" << "会计" << "王老师" << false << QVariantList{"张三", "会计", "王老师"};
    QTest::newRow("unlocked") << "张三" << "会计" << "王老师" << true << QVariantList{"张三", "会计", "王老师"};
    QTest::newRow("empty entries") << "" << "" << "" << false << QVariantList{empty, empty, empty};
    QTest::newRow("major outside the list") << "Li Lei" << "物理" << "Wang" << false
                                            << QVariantList{"Li Lei", "物理", "Wang"};
    // Lengths count a Chinese character as two bytes. The name is 5 x 2 = 10 bytes and keeps 8,
    // four characters; the teacher keeps 8 of 10 letters. The major is 4 x 2 + 2 = 10 bytes and
    // fits whole, so its limit is larger.
    QTest::newRow("ten bytes cut to eight") << "欧阳明月光" << "外语(英语)" << "abcdefghij" << false
                                            << QVariantList{"欧阳明月", "外语(英语)", "abcdefgh"};
    // The name takes 1 + 4 x 2 = 9 bytes. A cut at 8 would split the last character, so it is
    // dropped whole and 7 bytes remain. The major goes from 14 bytes to 10, five characters.
    QTest::newRow("cut between whole characters") << "a张三李四" << "计算机应用专业" << "李老师" << false
                                                  << QVariantList{"a张三李", "计算机应用", "李老师"};
}

void AttendanceWindowTest::registerEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, major);
    QFETCH(QString, teacher);
    QFETCH(bool, unlocked);
    QFETCH(QVariantList, expected);

    // An existing row makes the position meaningful: the new entry must become row 1 and be the
    // current one, while row 0 was current on opening.
    addRow({"赵六", "艺体", "钱老师", {}, {}, {}, {}});
    openWindow();
    if (unlocked)
        m_form->unlock();
    m_form->Edit1->setText(name);
    // Sets the text without choosing a list item, as typing does, which is how a major outside the
    // list gets in.
    m_form->ComboBox1->setEditText(major);
    m_form->Edit2->setText(teacher);
    click(m_form->Button1);

    QCOMPARE(m_db->rowCount(), 2);
    QCOMPARE((QVariantList{stored(AttendanceTable::name), stored(AttendanceTable::major), stored(AttendanceTable::teacher)}),
             expected);
    // Registering fills three fields and must leave the other six empty.
    for (const QString &field : {date, classStart, classEnd, classLength, accumulated, status})
        QVERIFY2(stored(field).isNull(), qPrintable(field));
    QCOMPARE(m_form->Table1->currentPosition(), 1);
    QCOMPARE(m_form->DBGrid1->currentIndex().row(), 1);
    QCOMPARE(m_form->Table1->state(), Table::State::Browse);
    // The entries keep the text as typed, even where the stored value was cut, so the same person
    // can be registered again at once.
    QCOMPARE(m_form->Edit1->text(), name);
    QCOMPARE(m_form->ComboBox1->currentText(), major);
    QCOMPARE(m_form->Edit2->text(), teacher);
}

void AttendanceWindowTest::registerTwiceAddsTwoRows()
{
    openWindow();
    m_form->Edit1->setText(QStringLiteral("张三"));
    // Chooses the second item of the list, the other way to fill the major besides typing it.
    m_form->ComboBox1->setCurrentIndex(1);
    m_form->Edit2->setText(QStringLiteral("王老师"));
    click(m_form->Button1);
    click(m_form->Button1);

    // The second click finds the entries still filled and adds an equal row; duplicates are
    // accepted.
    QCOMPARE(m_db->column(AttendanceTable::name), QVariantList({"张三", "张三"}));
    QCOMPARE(m_db->column(AttendanceTable::major), QVariantList({"计算机应用", "计算机应用"}));
    QCOMPARE(m_form->Table1->currentPosition(), 1);
}

void AttendanceWindowTest::registerRefusedByReadOnlyFile()
{
    addRow({"赵六", "艺体", "钱老师", {}, {}, {}, {}});
    // Made unwritable before the window opens, so the dataset is read-only from the start.
    UnwritableFile file(m_db->databasePath());
    // Where the environment cannot deny writing, the refusal cannot be provoked, so the case is
    // skipped and not failed.
    if (!file.isUnwritable())
        QSKIP("cannot make the database file unwritable here");
    openWindow();
    m_form->Edit1->setText(QStringLiteral("张三"));
    m_form->ComboBox1->setEditText(QStringLiteral("会计"));
    m_form->Edit2->setText(QStringLiteral("王老师"));

    ModalBox box;
    click(m_form->Button1);
    // The box may come up after the click has returned, so its text is polled for and not read
    // once.
    QTRY_VERIFY(!box.seen().isEmpty());
    QCOMPARE(box.seen(), ModalBox::errorBox(QStringLiteral("Table1: Cannot modify a read-only dataset.")));
    QCOMPARE(m_db->rowCount(), 1);
    QCOMPARE(m_form->Table1->state(), Table::State::Browse);
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("张三"));
    QCOMPARE(m_form->ComboBox1->currentText(), QStringLiteral("会计"));
    QCOMPARE(m_form->Edit2->text(), QStringLiteral("王老师"));
}

void AttendanceWindowTest::unlockAndExit_data()
{
    QTest::addColumn<int>("unlocks");
    QTest::addColumn<bool>("totalButtonEnabled");

    // The unlock count and the button state vary separately, because leaving must reset both
    // whatever they were before.
    QTest::newRow("never unlocked, total time disabled") << 0 << false;
    QTest::newRow("never unlocked, total time enabled") << 0 << true;
    QTest::newRow("unlocked once") << 1 << true;
    QTest::newRow("unlocked twice") << 2 << true;
}

void AttendanceWindowTest::unlockAndExit()
{
    QFETCH(int, unlocks);
    QFETCH(bool, totalButtonEnabled);

    openWindow();
    // The checks run after every unlock: a second one must leave the window unlocked and not
    // toggle it back.
    for (int i = 0; i < unlocks; ++i) {
        m_form->unlock();
        QVERIFY(m_form->DBNavigator1->isVisible());
        QVERIFY(!m_form->DBGrid1->isReadOnly());
    }
    if (totalButtonEnabled)
        m_form->enableTotalTimeButton();
    QCOMPARE(m_form->Button6->isEnabled(), totalButtonEnabled);

    // Leaving hides the window but the form object stays, so the lock can still be checked. It has
    // to be restored here, or the next showing would start unlocked.
    click(m_form->Button4);
    QVERIFY(m_form->DBNavigator1->isHidden());
    QVERIFY(m_form->DBGrid1->isReadOnly());
    QVERIFY(!m_form->Button6->isEnabled());
    QVERIFY(!m_form->isVisible());
}

void AttendanceWindowTest::totals_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("accumulated");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("total");

    // Length is 09:30 - 08:00 = 01:30, and the total is 01:00 + 01:30 = 02:30.
    QTest::newRow("an hour and a half onto one hour")
        << "08:00:00" << "09:30:00" << "01:00:00" << 1 << "01:30:00" << "02:30:00";
    // 23 + 2 = 25 hours, and the stored time of day keeps 25 - 24 = 1.
    QTest::newRow("total starts again after 24 hours")
        << "08:00:00" << "10:00:00" << "23:00:00" << 1 << "02:00:00" << "01:00:00";
    // 1 - 23 = -22 hours, which wraps by 24 to a length of 2.
    QTest::newRow("class across midnight")
        << "23:00:00" << "01:00:00" << "00:00:00" << 1 << "02:00:00" << "02:00:00";
    // An end before the start is taken as the next day: 9 - 10 = -1 becomes 23 hours, and 3 + 23 =
    // 26 leaves 2.
    QTest::newRow("end an hour before the start")
        << "10:00:00" << "09:00:00" << "03:00:00" << 1 << "23:00:00" << "02:00:00";
    QTest::newRow("start equals end") << "09:00:00" << "09:00:00" << "01:00:00" << 1 << "00:00:00" << "01:00:00";
    // Fractions are kept: the length is 125 ms short of an hour, and 00:59:59.875 + 00:00:00.900 =
    // 01:00:00.775.
    QTest::newRow("milliseconds")
        << "08:00:00.250" << "09:00:00.125" << "00:00:00.900" << 1 << "00:59:59.875" << "01:00:00.775";
    // The total is not idempotent: 01:00 + 01:30 + 01:30 = 04:00, while the length stays 01:30.
    QTest::newRow("pressed again, added again")
        << "08:00:00" << "09:30:00" << "01:00:00" << 2 << "01:30:00" << "04:00:00";
}

void AttendanceWindowTest::totals()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, accumulated);
    QFETCH(int, presses);
    QFETCH(QString, length);
    QFETCH(QString, total);

    addRow({"张三", "会计", "王老师", start, end, {}, accumulated});
    openWindow();
    m_form->enableTotalTimeButton();
    for (int i = 0; i < presses; ++i)
        click(m_form->Button6);

    // Compared as times and not as text, so 08:00:00 and 08:00:00.000 count as equal.
    QCOMPARE(storedTime(classLength), time(length));
    QCOMPARE(storedTime(AttendanceTable::accumulated), time(total));
    QCOMPARE(storedTime(classStart), time(start));
    QCOMPARE(storedTime(classEnd), time(end));
    QCOMPARE(m_form->Table1->state(), Table::State::Browse);
    QVERIFY(m_form->Button6->isEnabled());
}

void AttendanceWindowTest::totalNeedsEveryTime_data()
{
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QVariant>("end");
    QTest::addColumn<QVariant>("accumulated");

    QTest::newRow("no accumulated time") << QVariant("08:00:00.000") << QVariant("09:00:00.000") << QVariant();
    QTest::newRow("no start") << QVariant() << QVariant("09:00:00.000") << QVariant("01:00:00.000");
    QTest::newRow("no end") << QVariant("08:00:00.000") << QVariant() << QVariant("01:00:00.000");
}

// An empty time cannot be turned into a number: nothing is written, the row stays in
// editing, and the next command that posts writes it with its own change.
void AttendanceWindowTest::totalNeedsEveryTime()
{
    QFETCH(QVariant, start);
    QFETCH(QVariant, end);
    QFETCH(QVariant, accumulated);

    addRow({"张三", "会计", "王老师", start, end, {}, accumulated});
    openWindow();
    m_form->enableTotalTimeButton();
    // A change still pending in the row when the command runs.
    m_form->Table1->edit();
    // This date marks the pending edit: it must be missing from the file after the failed total
    // and present after the next post.
    m_form->Table1->setFieldValue(date, QDate(2024, 3, 1));

    ModalBox box;
    click(m_form->Button6);
    QTRY_VERIFY(!box.seen().isEmpty());
    QCOMPARE(box.seen(), ModalBox::errorBox(QStringLiteral("Invalid variant type conversion.")));
    QCOMPARE(m_form->Table1->state(), Table::State::Edit);
    QVERIFY(stored(date).isNull());
    QVERIFY(stored(classLength).isNull());
    QCOMPARE(stored(AttendanceTable::accumulated), accumulated);
    QVERIFY(m_form->Button6->isEnabled());

    // The class start posts the row still being edited, so the pending date reaches the file along
    // with the new stamp.
    m_now = QTime(10, 15, 30);
    click(m_form->Button2);
    QCOMPARE(m_form->Table1->state(), Table::State::Browse);
    QCOMPARE(stored(date), QVariant("2024-03-01"));
    QCOMPARE(storedTime(classStart), QTime(10, 15, 30));
    QCOMPARE(stored(classEnd), end);
    // After a successful post an empty length shows that the failed total left no partial result
    // in the row, even where start and end were both there to subtract.
    QVERIFY(stored(classLength).isNull());
    QCOMPARE(stored(AttendanceTable::accumulated), accumulated);
}

// The road of a new entry: register, both stamps, a total that fails for want of an
// accumulated time, that time typed into the unlocked grid, and the total again.
void AttendanceWindowTest::totalWorksOnceAccumulatedTimeIsTyped()
{
    openWindow();
    m_form->Edit1->setText(QStringLiteral("张三"));
    click(m_form->Button1);
    // The fractions here and in the next stamp must be dropped, not rounded: 08:00:00.400 is
    // stored as 08:00:00 and 09:30:00.900 as 09:30:00.
    m_now = QTime(8, 0, 0, 400);
    click(m_form->Button2);
    m_now = QTime(9, 30, 0, 900);
    click(m_form->Button3);
    {
        ModalBox box;
        click(m_form->Button6);
        QTRY_COMPARE(box.seen(), ModalBox::errorBox(QStringLiteral("Invalid variant type conversion.")));
    }
    QCOMPARE(m_form->Table1->state(), Table::State::Edit);

    m_form->unlock();
    DbGrid *grid = m_form->DBGrid1;
    // The grid's columns follow the table's fields, so a field index serves as a column index.
    const QModelIndex cell = grid->model()->index(0, m_form->Table1->fieldIndex(AttendanceTable::accumulated));
    grid->setCurrentIndex(cell);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    QVERIFY(editor);
    // Selecting everything makes the typed time replace whatever the editor shows.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("01:00:00.250"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor's value may reach the dataset after the key press has returned, hence the wait.
    QTRY_COMPARE(m_form->Table1->fieldValue(AttendanceTable::accumulated), QVariant(QTime(1, 0, 0, 250)));

    click(m_form->Button6);
    QCOMPARE(m_form->Table1->state(), Table::State::Browse);
    QCOMPARE(storedTime(classStart), QTime(8, 0));
    QCOMPARE(storedTime(classEnd), QTime(9, 30));
    QCOMPARE(storedTime(classLength), QTime(1, 30));
    // The typed fraction survives although stamps lose theirs: 01:00:00.250 + 01:30:00 =
    // 02:30:00.250.
    QCOMPARE(storedTime(AttendanceTable::accumulated), QTime(2, 30, 0, 250));
}

void AttendanceWindowTest::classStartOnEmptyTable()
{
    openWindow();
    m_now = QTime(8, 15, 30);
    click(m_form->Button2);

    // With no row to stamp, the command adds one that holds nothing but the start time.
    QCOMPARE(m_db->rowCount(), 1);
    QCOMPARE(storedTime(classStart), QTime(8, 15, 30));
    for (const QString &field : {AttendanceTable::name, major, teacher, date, classEnd, classLength,
                                 AttendanceTable::accumulated, status})
        QVERIFY2(stored(field).isNull(), qPrintable(field));
    QCOMPARE(m_form->Table1->currentPosition(), 0);
    QCOMPARE(m_form->Table1->state(), Table::State::Browse);
    QVERIFY(!m_form->Button6->isEnabled());
}

void AttendanceWindowTest::secondClassStartKeepsTheLater()
{
    addRow({"张三", "会计", "王老师", {}, {}, {}, {}});
    openWindow();
    m_now = QTime(8, 0);
    click(m_form->Button2);
    m_now = QTime(8, 5, 12);
    click(m_form->Button2);

    QCOMPARE(m_db->rowCount(), 1);
    // The second stamp overwrites the first in the same row; no row is added and no earlier time
    // is kept.
    QCOMPARE(storedTime(classStart), QTime(8, 5, 12));
    QVERIFY(stored(classEnd).isNull());
}

// Disabled at creation, enabled by the class end once it is posted, left enabled when
// the operator moves to another row, and working on that row.
void AttendanceWindowTest::totalButtonFollowsClassEnd()
{
    addRow({"张三", "会计", "王老师", {}, {}, {}, {}});
    // The second row has every time the total needs, so the button can be tried on a row whose
    // class end was not stamped in this session.
    addRow({"李四", "会计", "王老师", "13:00:00.000", "14:00:00.000", {}, "05:00:00.000"});
    openWindow();
    QVERIFY(!m_form->Button6->isEnabled());
    click(m_form->Button2);
    QVERIFY(!m_form->Button6->isEnabled());
    m_now = QTime(9, 0);
    click(m_form->Button3);
    QVERIFY(m_form->Button6->isEnabled());
    QCOMPARE(storedTime(classEnd, 0), QTime(9, 0));

    QTest::keyClick(m_form->DBGrid1, Qt::Key_Down);
    QCOMPARE(m_form->Table1->currentPosition(), 1);
    QVERIFY(m_form->Button6->isEnabled());
    click(m_form->Button6);
    // 14:00 - 13:00 = 01:00 for the length, and 05:00 + 01:00 = 06:00 for the total. The first row
    // must keep its empty length, since the command works on the current row.
    QCOMPARE(storedTime(classLength, 1), QTime(1, 0));
    QCOMPARE(storedTime(AttendanceTable::accumulated, 1), QTime(6, 0));
    QVERIFY(stored(classLength, 0).isNull());
    QVERIFY(m_form->Button6->isEnabled());
}

void AttendanceWindowTest::failedClassEndKeepsTotalButton_data()
{
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<QString>("message");

    // The edit is refused, or the edit goes through and the post is refused.
    QTest::newRow("read-only file") << true << "Table1: Cannot modify a read-only dataset.";
    QTest::newRow("row deleted by another program")
        << false
        << "Table1: The record was changed or deleted by another user since it was read; cancel and edit it again.";
}

void AttendanceWindowTest::failedClassEndKeepsTotalButton()
{
    QFETCH(bool, readOnlyFile);
    QFETCH(QString, message);

    addRow({"张三", "会计", "王老师", "08:00:00.000", {}, {}, {}});
    // Optional because one of the two cases needs it; declared out here so that it lasts until the
    // checks are done.
    std::optional<UnwritableFile> file;
    if (readOnlyFile) {
        file.emplace(m_db->databasePath());
        if (!file->isUnwritable())
            QSKIP("cannot make the database file unwritable here");
    }
    openWindow();
    if (!readOnlyFile) {
        // The edit has to begin while the row still exists. The deletion then goes through the
        // database object behind the window's back, so it is the post that finds no row.
        m_form->Table1->edit();
        m_db->exec(QStringLiteral("DELETE FROM kq"));
    }

    ModalBox box;
    click(m_form->Button3);
    QTRY_COMPARE(box.seen(), ModalBox::errorBox(message));
    // The button is enabled after a successful post, so neither kind of failure may reach that
    // step.
    QVERIFY(!m_form->Button6->isEnabled());
}

void AttendanceWindowTest::stampText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QTime>("stamped");

    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    // Milliseconds are cut, not rounded: 9.750 seconds and, in the next row, 9.999 seconds both
    // give 9.
    QTest::newRow("de_DE") << german << QTime(8, 5, 9, 750) << "08:05:09" << QTime(8, 5, 9);
    QTest::newRow("zh_CN evening") << chinese << QTime(20, 5, 9, 999) << "20:05:09" << QTime(20, 5, 9);
    // The stamp passes through the text "8:05:09 PM"; losing the marker on the way back would
    // store 08:05:09 instead of 20:05:09.
    QTest::newRow("en_US evening") << american << QTime(20, 5, 9, 1) << "8:05:09 PM" << QTime(20, 5, 9);
    // Twelve with AM is hour 0, so this must be read back as 00:30 and not 12:30.
    QTest::newRow("en_US after midnight") << american << QTime(0, 30, 0, 500) << "12:30:00 AM" << QTime(0, 30);
}

// The stamp goes through the long time format of the locale: whole seconds, and the
// AM/PM marker read back where the locale writes one.
void AttendanceWindowTest::stampText()
{
    QFETCH(QLocale, locale);
    QFETCH(QTime, now);
    QFETCH(QString, shown);
    QFETCH(QTime, stamped);

    addRow({"张三", "会计", "王老师", {}, {}, {}, {}});
    openWindow();
    m_form->setTimeLocale(locale);
    m_now = now;
    click(m_form->Button3);

    QCOMPARE(storedTime(classEnd), stamped);
    const QModelIndex cell = m_form->DBGrid1->model()->index(0, m_form->Table1->fieldIndex(classEnd));
    // Some locale data puts a narrow no-break space before AM or PM. Replacing it lets one
    // expected text serve both forms.
    QCOMPARE(cell.data().toString().replace(QChar(0x202f), u' '), shown);
}

// A bad sector in the middle of a table larger than the window counts at once: the
// window opens, and where it reads the damaged page it shows the read error in a box.
// Every row it shows is the row stored at that position, and a command goes to the
// row that is shown as current.
void AttendanceWindowTest::readErrorAtDamagedPage()
{
    m_db->fillRows(30'000);
    const PageDamage damage = PageDamage::inMiddle(m_db->databasePath());
    const QString readError = QStringLiteral("Cannot read the table: database disk image is malformed Unable to fetch row.");
    // Names follow the row id, so position 0 is 学生1 and any row shown at the wrong position gives
    // itself away.
    const auto nameAt = [](qint64 pos) { return QStringLiteral("学生%1").arg(pos + 1); };
    const auto shownRowsAreStored = [&] {
        // Every row the grid has, not only those on screen.
        for (int row = 0; row < m_form->DBGrid1->model()->rowCount(); ++row) {
            const QString shown = m_form->DBGrid1->model()->index(row, 0).data().toString();
            // A blank cell is allowed, since a row on the damaged page cannot be read; another
            // row's name is not.
            QVERIFY2(shown.isEmpty() || shown == nameAt(row), qPrintable(QStringLiteral("row %1 shows %2").arg(row).arg(shown)));
        }
        // Without a current row the position is negative and there is no field value to compare.
        if (m_form->Table1->currentPosition() >= 0)
            QCOMPARE(m_form->Table1->fieldValue(AttendanceTable::name).toString(), nameAt(m_form->Table1->currentPosition()));
    };

    {
        // Counting the rows after the first paint reads every page.
        ModalBox box;
        // The box has to exist before the window opens, because the error comes from the counting
        // that follows the first paint and not from a command.
        openWindow();
        QTRY_COMPARE(box.seen(), ModalBox::errorBox(readError));
    }
    shownRowsAreStored();

    // Positions count from 0, row ids from 1; pages of rows are read 64 at a time.
    const qint64 damaged = (damage.firstRowid + damage.lastRowid) / 2 - 1;
    // With a last damaged row id of 15050, 15050 / 64 = 235, so the position is 236 x 64 + 10 =
    // 15114. That is past the block of 64 holding the damage's end, so reading it touches no
    // damaged row.
    const qint64 after = (damage.lastRowid / 64 + 1) * 64 + 10;
    const qint64 current = m_form->Table1->currentPosition();
    {
        ModalBox box;
        // This move fails on the read error, and the current position must remain what it was
        // before.
        m_form->DBGrid1->setCurrentIndex(m_form->DBGrid1->model()->index(int(damaged), 0));
        QTRY_COMPARE(box.seen(), ModalBox::errorBox(readError));
        QCOMPARE(m_form->Table1->currentPosition(), current);
        shownRowsAreStored();
    }

    // The class start goes to the row shown as current, not to the one the failed move
    // was headed for. (A statement that scans the table would fail on the damaged page.)
    m_now = QTime(9, 15, 0);
    click(m_form->Button2);
    const QString startOf = QStringLiteral("SELECT \"该次上课时间\" FROM kq WHERE rowid = ?");
    // Looking up by row id, the position plus one, goes straight to the row and avoids the damaged
    // page.
    QCOMPARE(m_db->scalar(startOf, {current + 1}), QVariant("09:15:00.000"));
    QVERIFY(m_db->scalar(startOf, {after + 1}).isNull());

    // Rows past the damaged page are read from the end, without the count that the damage
    // prevents: each is the row stored there.
    m_form->DBGrid1->setCurrentIndex(m_form->DBGrid1->model()->index(int(after), 0));
    QCOMPARE(m_form->Table1->currentPosition(), after);
    shownRowsAreStored();
}

// Supplies main with an application object and runs the slots. The class is declared in this
// source file, so its moc output has to be included after it.
QTEST_MAIN(AttendanceWindowTest)
#include "tst_attendancewindow.moc"
