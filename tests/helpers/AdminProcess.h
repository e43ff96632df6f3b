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

// Runs the real kaoqin-admin on a pseudo-terminal, answering each prompt (a text that
// ends in ": ") with a line; out holds everything the terminal showed.
AdminRun adminOnTerminal(const QStringList &arguments, const QList<QByteArray> &answers);
