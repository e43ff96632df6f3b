#pragma once

#include "AttendanceTable.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

// A window with a grid, a navigator and a line edit (somewhere else for the focus to go)
// over the attendance table of a temporary database with a number of rows.
struct GridWindow
{
    explicit GridWindow(qint64 rows, const std::function<void(const TestDatabase &)> &prepare = {})
    {
        if (rows > 0)
            db.fillRows(rows);
        if (prepare)
            prepare(db);
        table.reset(AttendanceTable::create());
        table->open();
        // Qt's model contract, checked on every change the grid's model announces.
        tester = std::make_unique<QAbstractItemModelTester>(grid->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(navigator);
        layout->addWidget(elsewhere);
        grid->setTable(table.get());
        navigator->setTable(table.get());
        window.resize(769, 400);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        grid->setFocus();
    }

    QVariant stored(const QString &field, qint64 row) const { return db.column(field).value(row); }

    bool active = false;
    TestDatabase db;
    std::unique_ptr<Table> table;
    QWidget window;
    DbGrid *grid = new DbGrid(&window);
    DbNavigator *navigator = new DbNavigator(&window);
    QLineEdit *elsewhere = new QLineEdit(&window);
    std::unique_ptr<QAbstractItemModelTester> tester;
};
