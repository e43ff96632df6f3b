#pragma once

#include "KaoqinError.h"

#include <QString>

// The message of the error a call raises, or an empty string when it raises none.
template<typename Call>
QString errorOf(Call &&call)
{
    try {
        call();
    } catch (const KaoqinError &error) {
        return error.message();
    }
    return {};
}
