// Entry of every process: start-up, then one command.
#include "driver/startup.h"

int main(int argc, char** argv) {
  startup(argc, argv);
  dispatch();
}
