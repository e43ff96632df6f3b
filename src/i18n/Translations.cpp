#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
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
    QCoreApplication::installTranslator(translator.release());
    // Qt's own texts (a command line parser's errors, standard dialogs), where the
    // system has Qt's translations.
    auto qt = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt.release());
    return true;
}

} // namespace Translations
