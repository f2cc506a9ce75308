#include <QCoreApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qInfo() << "Skyloom starting";
    return 0;
}
