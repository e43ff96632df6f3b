#pragma once

#include <QString>

// Lines for the person at the terminal: results to standard output, problems to
// standard error.
namespace Console {

void out(const QString &line);
void error(const QString &line);

} // namespace Console
