#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

// Ends the fuzzing run when an invariant of the code under test is broken; libFuzzer then
// keeps the input that broke it. detail says what was read or produced.
inline void fuzzCheck(bool holds, const char *invariant, const QString &detail, const char *file, int line)
{
    if (holds)
        return;
    std::fprintf(stderr, "%s:%d: broken: %s\n  %s\n", file, line, invariant, qUtf8Printable(detail));
    std::abort();
}

#define FUZZ_CHECK(condition, detail) fuzzCheck(bool(condition), #condition, (detail), __FILE__, __LINE__)

// Text for messages, with each control character and surrogate written as \uXXXX.
inline QString visible(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.isSurrogate() || c.unicode() == 0x7f)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return u'"' + out + u'"';
}
