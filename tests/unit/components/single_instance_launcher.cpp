// A stand-in program around the "single-instance" component, for tests that need whole processes:
//
//   single_instance_launcher <name base> [arguments...]
//
// Runs the component's set-up step the way the shell does. When the step returns (this process
// owns the name, or runs unprotected) it writes "set up", then one line per forwarded launch
// ("launch", the cwd and every argument, tab-separated). The line "exit" on standard input
// delivers the final exit event (answered with "exit delivered"); end of input ends the process
// with status 0. A launch that hands over ends inside the set-up step.

#include "components/single_instance.hpp"

#include "fake_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace {

std::mutex output_mutex;

void write_line(const std::string& line) {
    std::lock_guard lock(output_mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    using namespace brisquel;
    if (argc < 2)
        return 2;
    alarm(60); // never outlive a stuck test

    auto app = std::make_shared<components::testing::FakeApp>();
    auto component = components::make_single_instance_component(
        {argv[1], [](shell::AppHandle&, std::vector<std::string> forwarded, std::string cwd) {
             std::string line = "launch\t" + cwd;
             for (const auto& argument : forwarded)
                 line += "\t" + argument;
             write_line(line);
         }});
    if (!component || component->name() != "single-instance")
        return 3;
    auto setup = component->take_setup();
    if (!setup || !setup(app, nullptr))
        return 4;
    write_line("set up");

    for (std::string line; std::getline(std::cin, line);) {
        if (line != "exit")
            continue;
        shell::RunEvent exit_event;
        exit_event.kind = shell::RunEvent::Kind::Exit;
        component->hooks().run_event(*app, exit_event);
        write_line("exit delivered");
    }
    return 0;
}
