#pragma once

#include "UnlockSettings.h"

#include <QCoreApplication>

// The name of an unlock code in the language of the messages.
inline QString codeTitle(UnlockSettings::Key key)
{
    return key == UnlockSettings::Key::Code ? QCoreApplication::translate("UnlockCode", "unlock code")
                                            : QCoreApplication::translate("UnlockCode", "second unlock code");
}
