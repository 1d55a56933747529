#include "app/wiring.h"
#include "core/startup.h"

int main(int argc, char** argv) {
  vt::wireSubsystems();
  vt::runMain(argc, argv);
}
