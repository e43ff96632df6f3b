#pragma once

#include "KaoqinError.h"

// A command line the tool does not understand; kaoqin-admin exits with code 2.
class UsageError : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("UsageError"); }
};
