/*
 * Removes mnemonic marks from a text while keeping an escaped ampersand.
 */
#include "MnemonicText.h"

#include <QRegularExpression>

namespace MnemonicText {

QString without(const QString &text)
{
    static const QRegularExpression marked(QStringLiteral(R"(\s*\(&[^&\s]\))"));
    QString plain = text;
    plain.remove(marked);
    // "&&" is parked as a control character while single marks are removed, so "Save && &Quit"
    // becomes "Save & Quit".
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove(u'&');
    plain.replace(u'\x01', u'&');
    return plain;
}

} // namespace MnemonicText
