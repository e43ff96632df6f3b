#pragma once

#include <QCoreApplication>
#include <QString>

// Reads a new code: from a terminal without echo, asked twice; otherwise one line from
// standard input. Throws RefusedInput when nothing was given or the two entries differ.
class CodeReader
{
    Q_DECLARE_TR_FUNCTIONS(CodeReader)

public:
    static QString read(const QString &prompt);
};
