/*
 * Writes each line in the local encoding and flushes it at once, so that results and problems
 * appear in the order of the calls.
 */
#include "Console.h"

#include <cstdio>

namespace Console {

void out(const QString &line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void error(const QString &line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace Console
