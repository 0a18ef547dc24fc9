/*
 * Hands the command line to MainApp::main, whose result becomes the process's exit status.
 */
#include "blotter/app/MainApp.h"

int main(int argc, char* argv[]) { return MainApp::main(argc, argv); }
