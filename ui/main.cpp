/*
 * Entry point: passes the command line to RunApplication and returns its exit code.
 */
#include "ui/application.h"

int main(int argc, char** argv) { return qgen::ui::RunApplication(argc, argv); }
