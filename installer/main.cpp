// SPDX-License-Identifier: MIT
// The setup program's entry point.
#include "installer/uInstall.h"

int main(int argc, char** argv) { return installer::RunSetupProgram(argc, argv); }
