#pragma once

#include <QString>

namespace MnemonicText {

// "从(&O)" and "Fr&om" as 从 and From; "&&" stays one '&'.
QString without(const QString &text);

} // namespace MnemonicText
