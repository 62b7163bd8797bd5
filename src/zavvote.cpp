/*
 * Entry point: hands the arguments to ProgramMain, which runs the door.
 */
#include "main/session.h"

int main(int argc, char** argv) { zv::ProgramMain(argc, argv); }
