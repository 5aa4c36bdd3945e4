#include <cstdio>

int main()
{
    std::fprintf(stderr, "chipsim is not built yet.\n");
    return 2;
}
