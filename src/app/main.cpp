#include "ApplicationErrorBox.h"
#include "KaoqinApplication.h"
#include "KaoqinError.h"

int main(int argc, char *argv[])
{
    KaoqinApplication app(argc, argv);
    try {
        app.createWindows();
    } catch (const KaoqinError &error) {
        ApplicationErrorBox::show(error, app.moduleName());
        return 1;
    }
    return app.run();
}
