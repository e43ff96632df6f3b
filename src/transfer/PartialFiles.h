#pragma once

#include <QByteArray>

// Temporary output files still being written, removed when SIGINT or SIGTERM stops the
// process: the handler removes each, prints its line on standard error and ends the
// process as the signal would have. The handlers are set on first use, for signals the
// program neither ignores nor handles itself.
namespace PartialFiles {

// Returns the slot of the file, or -1 when every slot is taken (the file is then
// removed only when its owner ends normally). Both texts are kept as given bytes, so
// that the handler does nothing but system calls.
int add(const QByteArray &path, const QByteArray &stoppedLine);
void remove(int slot);

} // namespace PartialFiles
