#include "components/window_commands.hpp"

#include "common/gobject_ptr.hpp"
#include "common/thread_handover.hpp"

#include <glib.h>

#include <array>
#include <memory>
#include <mutex>

namespace brisquel::components {
namespace {

constexpr std::array<std::string_view, 6> window_commands{"close",    "hide",           "is_maximized",
                                                          "minimize", "start_dragging", "toggle_maximize"};

std::string invalid_label(std::string_view command, std::string_view reason) {
    return "invalid args `label` for command `" + std::string(command) + "`: " + std::string(reason);
}

// What the JSON reader says it found where it expected a string.
std::string describe(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    default:
        return value.type_name();
    }
}

shell::PageAnswer runtime_error(const Error& error) {
    return shell::PageAnswer::error_message("runtime error: " + error.message);
}

shell::PageAnswer answer_null(const Result<>& posted) {
    return posted ? shell::PageAnswer::ok_json("null") : runtime_error(posted.error());
}

// One task of the pool: the closure it owns.
void run_pool_task(gpointer data, gpointer /*pool_data*/) {
    taking_over(data);
    const std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
    (*task)();
}

// GLib's shared worker threads, started on first use and kept for the life of the process. No
// limit on threads: a query blocks its worker until the event loop answers, and other calls must
// not queue behind it.
GThreadPool* worker_pool() {
    // A shared (non-exclusive) pool cannot fail to be made.
    static GThreadPool* const pool = g_thread_pool_new(run_pool_task, nullptr, -1, FALSE, nullptr);
    return pool;
}

// The application handle arrives with the component's set-up step, before any page call.
struct WindowComponentState {
    std::mutex mutex;
    std::shared_ptr<shell::AppHandle> app;
};

} // namespace

void run_on_worker_pool(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    GErrorPtr error;
    handing_over(owned.get());
    // The task is queued whatever the outcome: a failure only says that no new thread could be
    // started for it (a process or thread limit), and a busy worker takes it up later. So the pool
    // owns the closure either way.
    g_thread_pool_push(worker_pool(), owned.release(), out(error));
}

bool is_window_command(std::string_view command) {
    for (auto name : window_commands)
        if (name == command)
            return true;
    return false;
}

Result<std::optional<std::string>> read_label_argument(std::string_view command, const shell::InvokeBody& body) {
    if (std::holds_alternative<shell::RawBytes>(body))
        return fail(ErrorKind::InvalidArgs,
                    invalid_label(command, "command " + std::string(command) +
                                               " expected a value for key label but the IPC call used a bytes payload"));
    const auto& json = std::get<nlohmann::json>(body);
    if (!json.is_object())
        return std::nullopt;
    const auto it = json.find("label");
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        return fail(ErrorKind::InvalidArgs,
                    invalid_label(command, "invalid type: " + describe(*it) + ", expected a string"));
    return it->get<std::string>();
}

shell::PageAnswer run_window_command(std::string_view command, const shell::InvokeBody& body,
                                     const std::shared_ptr<shell::WindowOps>& calling_window,
                                     shell::AppHandle* app) {
    auto label = read_label_argument(command, body);
    if (!label)
        return shell::PageAnswer::error_message(label.error().message);

    std::shared_ptr<shell::WindowOps> window;
    if (!*label || (*label)->empty())
        window = calling_window;
    else if (app)
        window = app->window(**label);
    if (!window)
        return shell::PageAnswer::error_message("window not found");

    if (command == "close")
        return answer_null(window->close());
    if (command == "hide")
        return answer_null(window->hide());
    if (command == "minimize")
        return answer_null(window->minimize());
    if (command == "start_dragging")
        return answer_null(window->start_dragging());
    const auto maximized = window->is_maximized();
    if (!maximized)
        return runtime_error(maximized.error());
    if (command == "is_maximized")
        return shell::PageAnswer::ok_json(*maximized ? "true" : "false");
    // toggle_maximize: the decision rests on the answer of the query.
    return answer_null(*maximized ? window->unmaximize() : window->maximize());
}

shell::ComponentHooks make_window_component_hooks(TaskRunner runner) {
    auto state = std::make_shared<WindowComponentState>();
    shell::ComponentHooks hooks;
    hooks.setup = [state](std::shared_ptr<shell::AppHandle> app, const nlohmann::json&) -> Result<> {
        std::lock_guard lock(state->mutex);
        state->app = std::move(app);
        return {};
    };
    hooks.command = [state, runner = std::move(runner)](shell::Invoke& invoke) {
        if (!is_window_command(invoke.command))
            return false;
        std::shared_ptr<shell::AppHandle> app;
        {
            std::lock_guard lock(state->mutex);
            app = state->app;
        }
        runner([invoke = std::move(invoke), app = std::move(app)]() mutable {
            auto answer = run_window_command(invoke.command, invoke.body, invoke.window, app.get());
            invoke.respond(std::move(answer));
        });
        return true;
    };
    return hooks;
}

} // namespace brisquel::components
