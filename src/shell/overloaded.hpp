#pragma once
// Builds a visitor for std::visit from lambdas.

namespace brisquel::shell {

template <typename... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};

} // namespace brisquel::shell
