#include "app/wiring.h"
#include "core/startup.h"

int main(int argc, char** argv) { vt::runMain(argc, argv, vt::wire); }
