#pragma once

#include "KaoqinError.h"

// Input the program will not take (a code of the wrong length, a target table that is
// not empty, an output file that exists); kaoqin-admin exits with code 2 and changes nothing.
class RefusedInput : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("RefusedInput"); }
};
