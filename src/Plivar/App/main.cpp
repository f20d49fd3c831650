#include <cstdio>

// The application window is assembled from the stores and views as they land;
// until then the binary proves that every library links.
int main()
{
    std::puts("Plivar is built. The application window is not assembled yet.");
    return 0;
}
