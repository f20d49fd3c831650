#include "Plivar/App/PlivarApp.hpp"

int main(int argc, char** argv)
{
    plivar::PlivarApp app;
    return app.run(argc, argv);
}
