#pragma once

#include <cstdio>

#include <unistd.h>

// Runs a call with standard error sent nowhere, for a library that prints its own lines
// ("[ERROR] ...") where the caller reports the failure in its own words.
namespace QuietStandardError {

template<typename Call>
auto around(Call &&call)
{
    const int saved = ::dup(STDERR_FILENO);
    if (saved < 0)
        return call();
    if (FILE *null = std::fopen("/dev/null", "w")) {
        std::fflush(stderr);
        ::dup2(fileno(null), STDERR_FILENO);
        std::fclose(null);
    }
    struct Restore
    {
        int saved;
        ~Restore()
        {
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    } restore{saved};
    return call();
}

} // namespace QuietStandardError
