#include "ApplicationErrorBox.h"

#include "ErrorReporter.h"
#include "KaoqinError.h"

#include <QMessageBox>

#include <dlfcn.h>

QString ApplicationErrorBox::text(const QString &kind, const QString &module, quintptr address,
                                  const QString &message)
{
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(kind, module, QStringLiteral("%1").arg(address & 0xffffffffu, 8, 16, QLatin1Char('0')).toUpper(),
             ErrorReporter::boxText(message));
}

quintptr ApplicationErrorBox::startupAddress()
{
    const auto here = reinterpret_cast<void *>(&ApplicationErrorBox::startupAddress);
    Dl_info info{};
    if (dladdr(here, &info) == 0 || !info.dli_fbase)
        return 0;
    return reinterpret_cast<quintptr>(here) - reinterpret_cast<quintptr>(info.dli_fbase);
}

void ApplicationErrorBox::show(const KaoqinError &error, const QString &module)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    text(error.kind(), module, startupAddress(), error.message()), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
