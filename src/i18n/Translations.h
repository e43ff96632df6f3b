#pragma once

#include <QLocale>
#include <QString>

// kaoqin's texts for the office in the language of the locale: Chinese where it is zh_CN,
// the texts as written (English) otherwise. The attendance and unlock windows keep their
// fixed texts and do not use this.
namespace Translations {

// The folder of the .qm files, found from the program's own folder, so that the build
// tree and an installed system both work.
QString folder();

// Installs the translation for the locale (by default the system's, LANGUAGE and LC_MESSAGES
// included) in the running application. False when the locale has none; the texts stay
// as written then.
bool install(const QLocale &locale = QLocale::system());

} // namespace Translations
