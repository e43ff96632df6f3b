#include "AdminTool.h"
#include "SafeOutputFile.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <sys/stat.h>

namespace {

QtMessageHandler defaultHandler = nullptr;

// A GUI application looks for a runtime folder, which drawing a PDF does not use;
// its note that none is set would only puzzle the reader of the tool's output.
void withoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (defaultHandler && !message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
        defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything the tool creates (folders, ini files, the database) is for its owner only;
    // exports and reports are made for colleagues and follow the user's umask.
    SafeOutputFile::setUmask(umask(077));
    AdminTool tool;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (tool.needsGui(arguments)) {
        // Fonts and the painter want a GUI application; the PDF needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        defaultHandler = qInstallMessageHandler(withoutRuntimeFolderNote);
        QGuiApplication app(argc, argv);
        Translations::install();
        return tool.run(arguments);
    }
    QCoreApplication app(argc, argv);
    Translations::install();
    return tool.run(arguments);
}
