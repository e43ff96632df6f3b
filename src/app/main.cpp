/*
 * Creates the application object and returns its exit code to the system.
 */
#include "KaoqinApplication.h"

int main(int argc, char *argv[])
{
    KaoqinApplication app(argc, argv);
    return app.start();
}
