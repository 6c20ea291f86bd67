/*
 * Entry point that hands the raw command line to moravel::run.
 */
#include "lib/run.hpp"

int main(int argc, char** argv) { moravel::run(argc, argv); }
