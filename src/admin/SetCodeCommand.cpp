#include "SetCodeCommand.h"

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
    return QStringLiteral("Set the %1 (four GBK bytes: four digits or letters, or two Chinese "
                          "characters), read without echo or from standard input")
        .arg(UnlockSettings::title(m_key));
}

int SetCodeCommand::run(const QStringList &arguments)
{
    requireNoArguments(arguments);
    const QString code = CodeReader::read(QStringLiteral("New %1").arg(UnlockSettings::title(m_key)));
    QByteArray bytes;
    try {
        bytes = Gbk::encode(code);
    } catch (const InvalidValueError &error) {
        throw RefusedInput(error.message() + QStringLiteral("; nothing was changed"));
    }
    if (bytes.size() != UnlockCodes::codeBytes)
        throw RefusedInput(QStringLiteral("the %1 must be exactly %2 GBK bytes (four digits or letters, or two "
                                        "Chinese characters), not %3; nothing was changed")
                             .arg(UnlockSettings::title(m_key))
                             .arg(UnlockCodes::codeBytes)
                             .arg(bytes.size()));

    UnlockSettings settings;
    // The second code is tried first: equal codes would leave the unlock code unusable.
    const auto match = UnlockCodes::load(settings).match(code);
    const auto clash = m_key == UnlockSettings::Key::Code ? UnlockCodes::Match::SecondCode : UnlockCodes::Match::Code;
    if (match == clash)
        throw RefusedInput(QStringLiteral("the unlock code and the second unlock code must differ; nothing was changed"));

    settings.setValue(m_key, CodeHash::create(bytes));
    Console::out(QStringLiteral("The %1 is set in %2.").arg(UnlockSettings::title(m_key), settings.path()));
    return 0;
}
