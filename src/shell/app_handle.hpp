#pragma once
// The application handle the shell gives its components. Internal to the shell.

#include "shell/api.hpp"

#include <memory>

namespace brisquel::shell {

class ShellCore;

[[nodiscard]] std::shared_ptr<AppHandle> make_app_handle(std::shared_ptr<ShellCore> core);

} // namespace brisquel::shell
