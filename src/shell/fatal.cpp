/*
 * Builds and writes the report for a failure that ends the process: the calling thread's name, the
 * source position and the text. The report goes to standard error in one write and is flushed
 * before _Exit skips destructors and atexit handlers.
 */
#include "shell/fatal.hpp"

#include "common/source_position.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace brisquel::shell {

std::string fatal_report(std::string_view text, const std::source_location& where) {
    std::array<char, 32> name{};
    // The main thread carries the program's name; "main" says which thread it is.
    if (syscall(SYS_gettid) == getpid())
        name = {'m', 'a', 'i', 'n'};
    else if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0 || name[0] == '\0')
        name = {'?'};
    // The report reads: thread 'main' stopped at a position, a colon, then the text on its own
    // line.
    std::string report = "thread '";
    report += name.data();
    report += "' stopped at ";
    report += source_position(where);
    report += ":\n";
    report += text;
    report += '\n';
    return report;
}

void fatal(std::string_view text, std::source_location where) {
    const std::string report = fatal_report(text, where);
    std::fputs(report.c_str(), stderr);
    // _Exit does not flush stdio buffers, so the flush must come first.
    std::fflush(stderr);
    std::_Exit(fatal_exit_status);
}

std::string unexpected_failure_text(const Error& error) {
    return "an operation that must not fail returned a failure: " + error.message;
}

} // namespace brisquel::shell
