/*
 * Creates the application object before main starts and runs it.
 */
#include "console_app.h"

wqx::console::CConsoleApp theApp;

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
