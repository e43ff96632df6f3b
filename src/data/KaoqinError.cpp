/*
 * Keeps the message as UTF-8 too, converted from the member because the parameter is moved from.
 */
#include "KaoqinError.h"

KaoqinError::KaoqinError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}
