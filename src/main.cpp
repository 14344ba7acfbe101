/*
 * Hands the command-line arguments to runApplication and returns its exit code.
 */
#include "app/application.h"

int main(int argc, char **argv) { return qv::runApplication(argc, argv); }
