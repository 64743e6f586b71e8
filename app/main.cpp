#include "app/VexiloApp.h"

int main(int argc, char** argv) {
    VexiloApp app(argc, argv);
    return app.Run();
}
