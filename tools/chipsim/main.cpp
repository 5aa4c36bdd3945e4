/*
 * Turns the command line into options and hands them to a simulator whose run result becomes the
 * exit status; bad options give 2, help gives 0.
 */
#include "Options.h"
#include "Simulator.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    chipsim::Options options;
    bool help = false;
    std::string error;
    if (!chipsim::parseOptions(args, &options, &help, &error)) {
        std::fprintf(stderr, "chipsim: %s\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(chipsim::helpText().c_str(), stdout);
        return 0;
    }
    chipsim::Simulator simulator(std::move(options));
    return simulator.run();
}
