/*
 * Hands the command line to RunRelay; returning normally exits with 0.
 */
#include "app/relay.h"

int main(int argc, char** argv) { qv::RunRelay(argc, argv); }
