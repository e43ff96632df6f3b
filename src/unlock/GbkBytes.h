#pragma once

#include <QByteArray>
#include <QStringView>

// The bytes of a text in the GBK code page (GB18030 for characters outside GBK), as the
// unlock codes are compared.
namespace GbkBytes {

QByteArray encode(QStringView text);

} // namespace GbkBytes
