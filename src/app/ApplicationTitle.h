#pragma once

#include <QString>

// The title the program goes by: its file name up to the first ".", every character
// after the first in lower case ("/opt/bin/KaoQin.bin" -> "Kaoqin").
class ApplicationTitle
{
public:
    static QString fromProgramPath(const QString &programPath);
};
