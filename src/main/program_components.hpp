#pragma once
// The program's own two components, registered in the order their hooks must run.

#include "shell/builder.hpp"

namespace brisquel {

// Adds "single-instance", then "window-state". Its run-event hook releases the bus name at exit
// before the window-state hook writes the file, so a launch that sees the name free also finds
// the file complete. With the automation switch on, only "window-state" is added: a driven launch
// neither hands over nor answers later launches. A component the builder refuses stops start-up
// (status 101).
void add_program_components(shell::ShellBuilder& builder);

} // namespace brisquel
