/*
 * Runs mount and umount for a tmpfs laid over a temporary folder, and uses up its space with one
 * filler file that release() deletes.
 */
#include "SmallDisk.h"

#include <QFile>
#include <QProcess>

SmallDisk::SmallDisk(qint64 bytes)
{
    m_mounted = m_dir.isValid()
        && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                         QStringLiteral("-o"), QStringLiteral("size=%1").arg(bytes),
                                                         QStringLiteral("kaoqin-test"), m_dir.path()})
            == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
}

void SmallDisk::fill()
{
    QFile filler(m_dir.filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray block(4096, 'f');
    // write() may only fill Qt's buffer; flush() hands the bytes to the disk, so a full one ends
    // the loop here.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // The last partial block, byte by byte.
    while (filler.write("f", 1) == 1 && filler.flush()) {
    }
}

void SmallDisk::release()
{
    QFile::remove(m_dir.filePath(QStringLiteral("filler")));
}
