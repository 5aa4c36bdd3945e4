// mkimage: writes a multi-segment Intel HEX test image.
//   mkimage [--seed N] OUT.hex ADDR:SIZE [ADDR:SIZE ...]   (numbers in hex)
#include "ImageGen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

int main(int argc, char** argv)
{
    uint32_t seed = 1;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--seed") == 0) {
        // Base 0 takes decimal, 0x hexadecimal or a leading 0 for octal, unlike the segments,
        // which are always hexadecimal. The option counts only as the first argument.
        seed = uint32_t(std::strtoul(argv[i + 1], nullptr, 0));
        i += 2;
    }
    if (argc - i < 2) {
        std::fprintf(stderr, "usage: mkimage [--seed N] OUT.hex ADDR:SIZE [ADDR:SIZE ...]\n");
        return 2;
    }
    const char* outPath = argv[i++];
    std::vector<std::pair<uint32_t, uint32_t>> layout;
    for (; i < argc; ++i) {
        uint32_t a = 0;
        uint32_t n = 0;
        // The whole layout is parsed before the output is opened, so a bad segment leaves an
        // existing file untouched.
        if (!mkimage::parseLayoutItem(argv[i], &a, &n)) {
            std::fprintf(stderr, "mkimage: bad segment '%s' (want ADDR:SIZE in hex)\n", argv[i]);
            return 2;
        }
        layout.emplace_back(a, n);
    }
    std::ofstream out(outPath, std::ios::binary);
    out << mkimage::toIntelHex(mkimage::makeSegments(layout, seed));
    // Exit status 1 stands for a failed write, while 2 marks wrong arguments.
    if (!out) {
        std::fprintf(stderr, "mkimage: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
