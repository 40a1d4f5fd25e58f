/*
 * Hands the arguments and standard streams to run_tool() and returns its status.
 */
#include <iostream>

#include "app.h"

int main(int argc, char** argv) { return wqx::cli::run_tool(argc, argv, std::cout, std::cerr); }
