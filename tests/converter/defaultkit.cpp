// A converter made as the application makes it, without a kit folder, so that it opens the
// build's own: prints whether the kit started and converts the first argument into the second.
// Exits 0 once the target is written, 1 when the kit did not start, 2 when the conversion failed;
// prints "STATICS DESTROYED" when the process ends through exit(), destroying static objects.
#include "converter.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 3;
    Converter converter;
    const bool started = converter.state() == Converter::Initilize;
    std::printf("STARTED %s\n", started ? "yes" : "no");
    std::fflush(stdout);
    if (!started)
        return 1;
    QObject::connect(&converter, &Converter::stateChanged, &app, [&] {
        if (converter.state() == Converter::Saved)
            app.exit(0);
        else if (converter.state() == Converter::Failed)
            app.exit(2);
    });
    converter.convert(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    std::atexit([] { std::printf("STATICS DESTROYED\n"); });
    Converter::endProcess(run(argc, argv));
}
