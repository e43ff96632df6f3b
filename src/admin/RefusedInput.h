#pragma once

#include "KaoqinError.h"

// Input the tool will not take (a code of the wrong length, ...); kaoqin-admin exits
// with code 2 and changes nothing.
class RefusedInput : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("RefusedInput"); }
};
