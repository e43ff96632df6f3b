#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "DbGrid.h"
#include "DbGridModel.h"
#include "KaoqinError.h"
#include "PostgresChangeTrigger.h"
#include "Table.h"
#include "TestDatabase.h"
#include "Unit3.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace AttendanceTable;

namespace {

// Other desks' changes show within a second; without notices, PostgreSQL desks poll
// every two seconds. The tests wait no longer.
constexpr int noticedWithinMs = 1000;
constexpr int polledWithinMs = 2000 + 500;

const QLocale timeLocale(QLocale::German, QLocale::Germany);

} // namespace

// Two attendance windows on one database, as two front desks: desk A (or another program)
// works, desk B gets no input, and what B's grid shows is read from its model. On SQLite,
// and on PostgreSQL with change notices and without (the poll).
class OtherDesksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void deskShowsOthersWork_data();
    void deskShowsOthersWork();
    void currentRecordStaysCurrent_data();
    void currentRecordStaysCurrent();
    void rowInEditingIsNotDisturbed_data();
    void rowInEditingIsNotDisturbed();
    void openEditorHoldsChanges_data();
    void openEditorHoldsChanges();
    void commandUsesStoredRow_data();
    void commandUsesStoredRow();

private:
    void addWatchRows();
    void openDesks(bool notices);
    std::unique_ptr<TForm3> openDesk();
    void addRow(const QString &name);
    QStringList names(TForm3 &desk) const;
    QString cell(TForm3 &desk, qint64 pos, const QString &field) const;
    qint64 positionOf(TForm3 &desk, const QString &name) const;
    void waitShown(TForm3 &desk);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TForm3> m_a;
    std::unique_ptr<TForm3> m_b;
    int m_within = noticedWithinMs;
    QTime m_now{8, 0};
};

void OtherDesksTest::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("kaoqin"));
}

void OtherDesksTest::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_now = QTime(8, 0);
}

void OtherDesksTest::cleanup()
{
    m_b.reset();
    m_a.reset();
    m_db.reset();
}

// One row per way of noticing: SQLite's data version; PostgreSQL's notices, or its poll.
void OtherDesksTest::addWatchRows()
{
    QTest::addColumn<bool>("notices");
    QTest::addColumn<QString>("method");
    if (TestDatabase::isPostgres()) {
        QTest::newRow("notify") << true << "notify";
        QTest::newRow("poll") << false << "poll";
    } else {
        QTest::newRow("data_version") << false << "data_version";
    }
}

std::unique_ptr<TForm3> OtherDesksTest::openDesk()
{
    auto desk = std::make_unique<TForm3>();
    desk->setClock([this] { return m_now; });
    desk->setTimeLocale(timeLocale);
    desk->show();
    return desk;
}

void OtherDesksTest::openDesks(bool notices)
{
    m_within = TestDatabase::isPostgres() && !notices ? polledWithinMs : noticedWithinMs;
    try {
        if (notices) {
            const auto connection = DatabaseConfig::open(databaseName);
            PostgresChangeTrigger(*connection, sqlTableName()).install();
        }
        for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")})
            addRow(name);
        m_a = openDesk();
        m_b = openDesk();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY(QTest::qWaitForWindowExposed(m_b.get()));
}

void OtherDesksTest::addRow(const QString &name)
{
    m_db->exec(QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") VALUES (?, '会计', '王老师')"), {name});
}

QString OtherDesksTest::cell(TForm3 &desk, qint64 pos, const QString &field) const
{
    DbGridModel *model = desk.DBGrid1->gridModel();
    return model->index(model->rowOf(pos), desk.Table1->fieldIndex(field)).data().toString();
}

QStringList OtherDesksTest::names(TForm3 &desk) const
{
    QStringList shown;
    for (qint64 pos = 0; pos < desk.DBGrid1->gridModel()->tableRows(); ++pos)
        shown << cell(desk, pos, name);
    return shown;
}

qint64 OtherDesksTest::positionOf(TForm3 &desk, const QString &text) const
{
    return names(desk).indexOf(text);
}

void OtherDesksTest::waitShown(TForm3 &desk)
{
    QSignalSpy shown(desk.Table1, &Table::othersChangesShown);
    QVERIFY(shown.wait(m_within));
}

// Desk B shows A's register, stamps and total, and another program's update and delete,
// each within a second and with no input.
void OtherDesksTest::deskShowsOthersWork_data()
{
    addWatchRows();
}

void OtherDesksTest::deskShowsOthersWork()
{
    QFETCH(bool, notices);
    QFETCH(QString, method);
    openDesks(notices);
    TForm3 &a = *m_a;
    TForm3 &b = *m_b;
    QCOMPARE(b.Table1->changeWatchMethod(), method);

    a.Edit1->setText(QStringLiteral("新生"));
    a.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(names(b), QStringList({"甲", "乙", "丙", "新生"}), m_within);
    QCOMPARE(b.DBGrid1->gridModel()->tableRows(), 4);

    a.Button2Click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(b, 3, classStart), QStringLiteral("08:00:00"), m_within);
    m_now = QTime(9, 30);
    a.Button3Click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(b, 3, classEnd), QStringLiteral("09:30:00"), m_within);
    m_db->exec(QStringLiteral("UPDATE kq SET \"累计时间\" = ? WHERE \"姓名\" = '新生'"), {QTime(1, 0)});
    QTRY_COMPARE_WITH_TIMEOUT(cell(a, 3, accumulated), QStringLiteral("01:00:00"), m_within);
    a.Button6Click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(b, 3, classLength), QStringLiteral("01:30:00"), m_within);
    QCOMPARE(cell(b, 3, accumulated), QStringLiteral("02:30:00"));

    m_db->exec(QStringLiteral("UPDATE kq SET \"授课老师\" = '李老师' WHERE \"姓名\" = '乙'"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(b, 1, teacher), QStringLiteral("李老师"), m_within);
    m_db->exec(QStringLiteral("DELETE FROM kq WHERE \"姓名\" = '甲'"));
    QTRY_COMPARE_WITH_TIMEOUT(names(b), QStringList({"乙", "丙", "新生"}), m_within);
    QCOMPARE(b.Table1->rowCount(), 3);
    // Desk A, whose last change was its own, follows too.
    QTRY_COMPARE_WITH_TIMEOUT(names(a), QStringList({"乙", "丙", "新生"}), m_within);
}

// The current record stays current, found by its key, and highlighted; a deleted current
// row passes the cursor to its neighbour.
void OtherDesksTest::currentRecordStaysCurrent_data()
{
    addWatchRows();
}

void OtherDesksTest::currentRecordStaysCurrent()
{
    QFETCH(bool, notices);
    openDesks(notices);
    TForm3 &b = *m_b;
    b.Table1->moveTo(1); // 乙
    const auto highlighted = [&] {
        const QModelIndex current = b.DBGrid1->currentIndex();
        return current.isValid() ? b.DBGrid1->gridModel()->positionOf(current.row()) : -1;
    };

    m_db->exec(QStringLiteral("DELETE FROM kq WHERE \"姓名\" = '甲'"));
    QTRY_COMPARE_WITH_TIMEOUT(names(b), QStringList({"乙", "丙"}), m_within);
    QCOMPARE(b.Table1->currentPosition(), 0);
    QCOMPARE(b.Table1->fieldValue(name).toString(), QStringLiteral("乙"));
    QCOMPARE(highlighted(), 0);

    addRow(QStringLiteral("丁"));
    QTRY_COMPARE_WITH_TIMEOUT(names(b), QStringList({"乙", "丙", "丁"}), m_within);
    QCOMPARE(b.Table1->fieldValue(name).toString(), QStringLiteral("乙"));

    m_db->exec(QStringLiteral("DELETE FROM kq WHERE \"姓名\" = '乙'"));
    QTRY_COMPARE_WITH_TIMEOUT(names(b), QStringList({"丙", "丁"}), m_within);
    QCOMPARE(b.Table1->currentPosition(), 0);
    QCOMPARE(b.Table1->fieldValue(name).toString(), QStringLiteral("丙"));
    QCOMPARE(highlighted(), 0);

    b.Table1->last();
    m_db->exec(QStringLiteral("DELETE FROM kq WHERE \"姓名\" = '丁'"));
    QTRY_COMPARE_WITH_TIMEOUT(names(b), QStringList({"丙"}), m_within);
    QCOMPARE(b.Table1->fieldValue(name).toString(), QStringLiteral("丙"));
    QCOMPARE(highlighted(), 0);
}

// A row in editing keeps what was typed while others change the table; its post over
// another desk's change is refused, and the cancel shows what is stored.
void OtherDesksTest::rowInEditingIsNotDisturbed_data()
{
    addWatchRows();
}

void OtherDesksTest::rowInEditingIsNotDisturbed()
{
    QFETCH(bool, notices);
    openDesks(notices);
    TForm3 &b = *m_b;
    b.unlock();
    b.Table1->moveTo(1);
    b.Table1->edit();
    b.Table1->setFieldValue(teacher, QStringLiteral("张老师"));

    m_db->exec(QStringLiteral("UPDATE kq SET \"授课老师\" = '李老师' WHERE \"姓名\" = '乙'"));
    addRow(QStringLiteral("丁"));
    // Noticed, and held back while the row is being edited.
    QTRY_VERIFY_WITH_TIMEOUT(b.Table1->hasOthersChangesWaiting(), m_within);
    QCoreApplication::processEvents();
    QCOMPARE(b.Table1->state(), Table::State::Edit);
    QCOMPARE(b.Table1->rowCount(), 3);
    QCOMPARE(cell(b, 1, teacher), QStringLiteral("张老师"));

    QVERIFY_THROWS_EXCEPTION(DatabaseError, b.Table1->post());
    QCOMPARE(m_db->column(teacher).value(1).toString(), QStringLiteral("李老师"));
    b.Table1->cancel();
    QTRY_COMPARE_WITH_TIMEOUT(names(b), QStringList({"甲", "乙", "丙", "丁"}), m_within);
    QCOMPARE(cell(b, 1, teacher), QStringLiteral("李老师"));
    QCOMPARE(b.Table1->fieldValue(name).toString(), QStringLiteral("乙"));
}

// An open cell editor is never closed by others' changes; they show once it closes.
void OtherDesksTest::openEditorHoldsChanges_data()
{
    addWatchRows();
}

void OtherDesksTest::openEditorHoldsChanges()
{
    QFETCH(bool, notices);
    openDesks(notices);
    TForm3 &b = *m_b;
    b.unlock();
    const QModelIndex index = b.DBGrid1->gridModel()->index(1, b.Table1->fieldIndex(major));
    b.DBGrid1->setCurrentIndex(index);
    static_cast<QAbstractItemView *>(b.DBGrid1)->edit(index);
    QWidget *editor = b.DBGrid1->indexWidget(index);
    QVERIFY(editor);

    m_db->exec(QStringLiteral("DELETE FROM kq WHERE \"姓名\" = '甲'"));
    // Noticed, and held back while the editor is open.
    QTRY_VERIFY_WITH_TIMEOUT(b.Table1->hasOthersChangesWaiting(), m_within);
    QCoreApplication::processEvents();
    QCOMPARE(b.DBGrid1->indexWidget(index), editor);
    QCOMPARE(b.Table1->rowCount(), 3);

    // The first Escape closes the editor, the second leaves the row's editing.
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!b.DBGrid1->indexWidget(index));
    QTest::keyClick(b.DBGrid1, Qt::Key_Escape);
    QCOMPARE(b.Table1->state(), Table::State::Browse);
    QTRY_COMPARE_WITH_TIMEOUT(names(b), QStringList({"乙", "丙"}), m_within);
    QCOMPARE(b.Table1->fieldValue(name).toString(), QStringLiteral("乙"));
}

// A command on a row that another desk changed computes from what is stored now, rather
// than being refused as a change by another user.
void OtherDesksTest::commandUsesStoredRow_data()
{
    addWatchRows();
}

void OtherDesksTest::commandUsesStoredRow()
{
    QFETCH(bool, notices);
    openDesks(notices);
    TForm3 &b = *m_b;
    b.Table1->moveTo(2);
    m_db->exec(QStringLiteral("UPDATE kq SET \"该次上课时间\" = ?, \"该次下课时间\" = ?, \"累计时间\" = ? "
                              "WHERE \"姓名\" = '丙'"),
               {QTime(8, 0), QTime(10, 0), QTime(1, 0)});
    // SQLite is asked at once; a PostgreSQL notice has to arrive first.
    if (TestDatabase::isPostgres())
        waitShown(b);
    b.Button6Click();
    QCOMPARE(m_db->column(classLength).value(2).toString(), QStringLiteral("02:00:00.000"));
    QCOMPARE(m_db->column(accumulated).value(2).toString(), QStringLiteral("03:00:00.000"));

    // A row deleted elsewhere just before a command: the command is refused, and not
    // made on the row that takes its place.
    if (TestDatabase::isPostgres())
        return;
    b.Table1->moveTo(1);
    m_db->exec(QStringLiteral("DELETE FROM kq WHERE \"姓名\" = '乙'"));
    try {
        b.Button3Click();
        QFAIL("the class end was stamped");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.message(), QStringLiteral("Table1: The record was deleted by another user"));
    }
    QCOMPARE(names(b), QStringList({"甲", "丙"}));
    QCOMPARE(b.Table1->fieldValue(name).toString(), QStringLiteral("丙"));
    QCOMPARE(m_db->column(classEnd).value(1).toString(), QStringLiteral("10:00:00.000"));
}

QTEST_MAIN(OtherDesksTest)
#include "tst_otherdesks.moc"
