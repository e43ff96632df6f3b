/*
 * Serves both codes with one class: the key given to the constructor selects the command's name,
 * its title and the setting written. run() does all its checks before the single setValue() at the
 * end, so a refused code leaves the settings as they were. Only a hash of the GBK bytes is stored.
 */
#include "SetCodeCommand.h"

#include "CodeTitle.h"

#include "CodeHash.h"
#include "CodeReader.h"
#include "Console.h"
#include "Gbk.h"
#include "UnlockCodes.h"
#include "RefusedInput.h"

SetCodeCommand::SetCodeCommand(UnlockSettings::Key key)
    : m_key(key)
{
}

QString SetCodeCommand::name() const
{
    return QStringLiteral("set-") + UnlockSettings::keyName(m_key);
}

QString SetCodeCommand::summary() const
{
    return tr("Set the %1 (four GBK bytes: four digits or letters, or two Chinese "
                          "characters), read without echo or from standard input")
        .arg(codeTitle(m_key));
}

int SetCodeCommand::run(const QStringList &arguments)
{
    requireNoArguments(arguments);
    const QString code = CodeReader::read(tr("New %1").arg(codeTitle(m_key)));
    QByteArray bytes;
    try {
        bytes = Gbk::encode(code);
    } catch (const InvalidValueError &error) {
        throw RefusedInput(error.message() + tr("; nothing was changed"));
    }
    // Bytes count, not characters: "1234" gives 4 and two Chinese characters give 2 x 2 = 4, but
    // three give 6 and are refused.
    if (bytes.size() != UnlockCodes::codeBytes)
        throw RefusedInput(tr("the %1 must be exactly %2 GBK bytes (four digits or letters, or two "
                                        "Chinese characters), not %3; nothing was changed")
                             .arg(codeTitle(m_key))
                             .arg(UnlockCodes::codeBytes)
                             .arg(bytes.size()));

    UnlockSettings settings;
    // The second code is tried first: equal codes would leave the unlock code unusable.
    const auto match = UnlockCodes::load(settings).match(code);
    // The clash is with the other code, not the one being replaced, so setting the same code again
    // is allowed.
    const auto clash = m_key == UnlockSettings::Key::Code ? UnlockCodes::Match::SecondCode : UnlockCodes::Match::Code;
    if (match == clash)
        throw RefusedInput(tr("the unlock code and the second unlock code must differ; nothing was changed"));

    settings.setValue(m_key, CodeHash::create(bytes));
    Console::out(tr("The %1 is set in %2.").arg(codeTitle(m_key), settings.path()));
    return 0;
}
