/*
 * Sets up the process runtime, then runs the shell, which never returns.
 */
#include "main/run_shell.hpp"
#include "main/runtime_start.hpp"

int main() {
    brisquel::start_runtime();
    brisquel::run_shell();
}
