#include <cstdio>

int main()
{
    std::fprintf(stderr, "Ambrel is not built yet.\n");
    return 2;
}
