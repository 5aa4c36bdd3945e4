#include <cstdio>

int main()
{
    std::fprintf(stderr, "Corbelle is not built yet.\n");
    return 2;
}
