#include <cstdio>

int main()
{
    std::fprintf(stderr, "Sleetwick is not built yet.\n");
    return 2;
}
