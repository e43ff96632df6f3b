#include "Translations.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace Translations {

QString folder()
{
    return QCoreApplication::applicationDirPath() + u'/' + QStringLiteral(KAOQIN_TRANSLATIONS_FROM_BIN);
}

bool install(const QLocale &locale)
{
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("kaoqin"), QStringLiteral("_"), folder()))
        return false;
    return QCoreApplication::installTranslator(translator.release());
}

} // namespace Translations
