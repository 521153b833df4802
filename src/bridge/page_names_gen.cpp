// Build step: writes a page script with the names it shares with the bridge put in from the
// bridge's own constants, so the page and the shell cannot spell a header or field differently.
//
//   page_names_gen <in.js> <out.js>
//
// Every "@NAME@" token of the input is replaced by the name; a token it does not know, or a known
// name the script never uses, fails the build.
#include "bridge/page_names.hpp"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

struct SharedName {
    std::string_view token;
    std::string_view name;
};

constexpr SharedName shared_names[] = {
    {"@CALLBACK_HEADER@", brisquel::bridge::callback_header},
    {"@ERROR_HEADER@", brisquel::bridge::error_header},
    {"@INVOKE_KEY_HEADER@", brisquel::bridge::invoke_key_header},
    {"@RESULT_HEADER@", brisquel::bridge::result_header},
    {"@INVOKE_KEY_FIELD@", brisquel::bridge::invoke_key_field},
};

int report(const std::string& what) {
    std::cerr << "page_names_gen: " << what << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return report("usage: page_names_gen <in.js> <out.js>");
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in)
        return report(std::string("cannot read ") + argv[1]);
    std::string text = buffer.str();

    for (const SharedName& shared : shared_names) {
        // The names go between quotation marks in the script, so they may hold none of their own.
        if (shared.name.find_first_of("'\"\\`\n") != std::string_view::npos)
            return report(std::string("name unfit for a script literal: ") + std::string(shared.name));
        std::size_t uses = 0;
        for (std::size_t pos = text.find(shared.token); pos != std::string::npos;
             pos = text.find(shared.token, pos + shared.name.size()), ++uses)
            text.replace(pos, shared.token.size(), shared.name);
        if (uses == 0)
            return report(std::string(argv[1]) + " never uses " + std::string(shared.token));
    }
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        const auto end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at + 1);
        if (end != std::string::npos && end > at + 1 && text[end] == '@')
            return report(std::string(argv[1]) + ": unknown name " + text.substr(at, end - at + 1));
    }

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        return report(std::string("cannot write ") + argv[2]);
    return 0;
}
