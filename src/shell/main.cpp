/*
 * Hands the process to the shell's runner, which never returns here.
 */
#include "shell/runner.h"

int main() { qv::shell::run(); }
