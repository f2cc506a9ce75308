// Starts the video library as the program does and prints where GStreamer will
// look for plugins: the plugin folder beside (or above) this executable when the
// library trusts it.

#include <QCoreApplication>
#include <QTextStream>

#include "GstVideoReceiver.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    InitializeGstVideoReceiver(argc, argv, 0);
    QTextStream out(stdout);
    out << "GST_PLUGIN_PATH=" << qEnvironmentVariable("GST_PLUGIN_PATH") << "\n";
    out << "GST_PLUGIN_SCANNER=" << qEnvironmentVariable("GST_PLUGIN_SCANNER") << "\n";
    return 0;
}
