/*
 * Turns an exception into a modal message box. show() gathers the error's kind and a code address,
 * adds the module name it was given, and lets text() join them into one message.
 */
#include "ApplicationErrorBox.h"

#include "ErrorReporter.h"
#include "KaoqinError.h"

#include <QMessageBox>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

QString ApplicationErrorBox::text(const QString &kind, const QString &module, quintptr address,
                                  const QString &message)
{
    // Only the low 32 bits are shown, as eight digits: 0x1a2b0 becomes 0001A2B0. The four texts go
    // in with a single arg() call, so a "%1" inside the message is not replaced.
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(kind, module, QStringLiteral("%1").arg(address & 0xffffffffu, 8, 16, QLatin1Char('0')).toUpper(),
             ErrorReporter::boxText(message));
}

quintptr ApplicationErrorBox::startupAddress()
{
    const auto here = reinterpret_cast<void *>(&ApplicationErrorBox::startupAddress);
    Dl_info info{};
    // 0 stands for a load address that could not be found.
    if (dladdr(here, &info) == 0 || !info.dli_fbase)
        return 0;
    return reinterpret_cast<quintptr>(here) - reinterpret_cast<quintptr>(info.dli_fbase);
}

QString ApplicationErrorBox::kind(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const KaoqinError *>(&error))
        return ours->kind();
    const char *mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free must release it; when it fails, the
    // mangled name is used.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                            &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

void ApplicationErrorBox::show(const std::exception &error, const QString &module)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    text(kind(error), module, startupAddress(), QString::fromUtf8(error.what())), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
