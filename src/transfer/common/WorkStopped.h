#pragma once

#include "KaoqinError.h"

// Work stopped at the user's request (Cancel); nothing of it is left behind.
class WorkStopped : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("WorkStopped"); }
};
