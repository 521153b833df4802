/*
 * Parses and answers the component's page commands. handle_window_state_command answers "filename"
 * at once. It packs "save_window_state" and "restore_state" into a task for the runner, together
 * with their body and responder. When the task runs, run_save_window_state or run_restore_state
 * checks the label and flags arguments, then passes the work to save_geometry or restore_geometry.
 * The Result becomes a JSON null or an error message. run_in_worker_thread is the default runner
 * and puts each task on a GLib worker thread.
 */
#include "components/window_state_commands.hpp"

#include "common/gobject_ptr.hpp"
#include "common/thread_handover.hpp"

#include <gio/gio.h>

#include <limits>

namespace brisquel::components {
namespace {

using nlohmann::json;

// The common frame of every argument error. For key "flags" and command "restore_state", the text
// begins "invalid args `flags` for command `restore_state`: ".
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
}

// How the JSON reader names a value it did not expect.
std::string describe_unexpected(const json& value) {
    // Integers dump without quotes and strings with them, so the number 3 reads as integer `3` and
    // the string reads as string "3".
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string:
        return "string " + value.dump();
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    default:
        return value.type_name();
    }
}

std::string bytes_payload(std::string_view command, std::string_view key) {
    return invalid_args(key, command,
                        "command " + std::string(command) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
}

// The argument's value, or null when the body has no such key.
const json* find_argument(const shell::InvokeBody& body, std::string_view key) {
    // Callers rule out RawBytes first, so the body holds JSON here. A body that is not an object
    // has no arguments, so every key counts as absent.
    const auto& value = std::get<json>(body);
    if (!value.is_object())
        return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

shell::PageAnswer answer(const Result<>& outcome) {
    // Success carries the JSON text null as its payload; a failure passes on only the error's
    // message.
    return outcome ? shell::PageAnswer::ok_json("null") : shell::PageAnswer::error_message(outcome.error().message);
}

std::string invalid_flags(GeometryFlags flags) { return "Invalid state flags bits: " + std::to_string(flags.bits); }

struct WorkerTask {
    std::function<void()> run;
};

void run_worker_task(GTask* task, gpointer, gpointer data, GCancellable*) {
    taking_over(data);
    static_cast<WorkerTask*>(data)->run();
    g_task_return_boolean(task, TRUE);
}

} // namespace

void run_in_worker_thread(std::function<void()> task) {
    auto owned = std::make_unique<WorkerTask>(WorkerTask{std::move(task)});
    auto gtask = GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, nullptr, nullptr));
    handing_over(owned.get());
    // The GTask now owns the task. release hands the pointer over, and the destroy lambda deletes
    // it when GLib frees the task data.
    g_task_set_task_data(gtask.get(), owned.release(),
                         [](gpointer data) { std::unique_ptr<WorkerTask>(static_cast<WorkerTask*>(data)); });
    // g_task_new got no callback, so nothing is delivered back to the caller. The boolean returned
    // by run_worker_task only completes the task.
    g_task_run_in_thread(gtask.get(), run_worker_task);
}

Result<GeometryFlags> flags_argument(std::string_view command, const shell::InvokeBody& body,
                                     GeometryFlags configured) {
    if (std::holds_alternative<shell::RawBytes>(body))
        return fail(ErrorKind::InvalidArgs, bytes_payload(command, "flags"));
    const json* value = find_argument(body, "flags");
    if (value == nullptr || value->is_null())
        return configured;
    // Only an unsigned JSON integer up to 4294967295 is taken. nlohmann parses non-negative
    // integer literals as unsigned, so 7 passes, while -1 and 1.5 do not.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number <= std::numeric_limits<std::uint32_t>::max())
            return GeometryFlags{static_cast<std::uint32_t>(number)};
    }
    // is_number_integer is also true for unsigned values. So 4294967296 and -1 give "invalid
    // value: integer `-1`, expected u32", and 1.5 or "3" give "invalid type: ...".
    const std::string reason = value->is_number_integer() ? "invalid value: " : "invalid type: ";
    return fail(ErrorKind::InvalidArgs, invalid_args("flags", command, reason + describe_unexpected(*value) +
                                                                            ", expected u32"));
}

Result<std::string> required_label_argument(std::string_view command, const shell::InvokeBody& body) {
    if (std::holds_alternative<shell::RawBytes>(body))
        return fail(ErrorKind::InvalidArgs, bytes_payload(command, "label"));
    const json* value = find_argument(body, "label");
    if (value == nullptr)
        return fail(ErrorKind::InvalidArgs,
                    invalid_args("label", command, "command " + std::string(command) + " missing required key label"));
    if (!value->is_string())
        return fail(ErrorKind::InvalidArgs, invalid_args("label", command, "invalid type: " +
                                                                               describe_unexpected(*value) +
                                                                               ", expected a string"));
    return value->get<std::string>();
}

shell::PageAnswer run_save_window_state(const WindowStateCommandContext& context, const shell::InvokeBody& body) {
    const auto flags = flags_argument("save_window_state", body, context.flags);
    if (!flags)
        return shell::PageAnswer::error_message(flags.error().message);
    // A flags value that parses but is refused is reported with its number after "Invalid state
    // flags bits: ".
    if (!flags->valid())
        return shell::PageAnswer::error_message(invalid_flags(*flags));
    std::vector<std::shared_ptr<shell::WindowOps>> windows;
    // When the application handle has expired, save_geometry still runs, with an empty window
    // list.
    if (auto app = context.app.lock())
        windows = app->windows();
    return answer(save_geometry(*context.core, context.location, windows, *flags));
}

shell::PageAnswer run_restore_state(const WindowStateCommandContext& context, const shell::InvokeBody& body) {
    // The label is checked before the flags, so a call with both wrong reports only the label
    // error.
    const auto label = required_label_argument("restore_state", body);
    if (!label)
        return shell::PageAnswer::error_message(label.error().message);
    const auto flags = flags_argument("restore_state", body, context.flags);
    if (!flags)
        return shell::PageAnswer::error_message(flags.error().message);
    if (!flags->valid())
        return shell::PageAnswer::error_message(invalid_flags(*flags));
    // The label is compared as given, without the label mapping.
    auto app = context.app.lock();
    auto window = app ? app->window(*label) : nullptr;
    if (!window)
        return shell::PageAnswer::error_message("Couldn't find window with label: " + *label);
    return answer(restore_geometry(*context.core, *window, *flags));
}

bool handle_window_state_command(const std::shared_ptr<const WindowStateCommandContext>& context,
                                 shell::Invoke& invoke, const WorkerRunner& runner) {
    if (invoke.command == "filename") {
        // The file name is dumped as a JSON string, so the page receives it quoted and escaped.
        invoke.respond(shell::PageAnswer::ok_json(json(context->location.file_name).dump()));
        return true;
    }
    const bool save = invoke.command == "save_window_state";
    if (!save && invoke.command != "restore_state")
        return false;
    // The body and responder are moved out of the invoke. The shared context is copied into the
    // task so it outlives this call, and the page gets its answer whenever the runner executes the
    // task.
    runner([context, save, body = std::move(invoke.body), respond = std::move(invoke.respond)]() {
        respond(save ? run_save_window_state(*context, body) : run_restore_state(*context, body));
    });
    return true;
}

} // namespace brisquel::components
