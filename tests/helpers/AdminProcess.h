#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a run of the real kaoqin-admin gave.
struct AdminRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes;
};

// The path of the kaoqin-admin executable built with the tests.
QString adminProgram();

// Runs the real kaoqin-admin in the test's environment, input piped to its stdin.
AdminRun admin(const QStringList &arguments, const QByteArray &input = {});
// The same with the info messages of a logging category ("kaoqin.keep") on its stderr.
AdminRun adminLogging(const QStringList &arguments, const QString &category);

// Runs kaoqin-admin upgrade, which adds what a database made by an older version lacks
// (the history of kq, as init makes it); throws std::runtime_error with its output when
// it fails.
void upgrade();

// Runs the real kaoqin-admin on a pseudo-terminal, answering each prompt (a text that
// ends in ": ") with a line; out holds everything the terminal showed.
AdminRun adminOnTerminal(const QStringList &arguments, const QList<QByteArray> &answers);
