#include "shell/loop_sources.hpp"

namespace brisquel::shell {

namespace {

struct SourceRecord {
    GSource base;
    const CallbackSource::Steps* steps;
};

const CallbackSource::Steps& steps_of(GSource* source) { return *reinterpret_cast<SourceRecord*>(source)->steps; }

GSourceFuncs g_callback_funcs = {
    [](GSource* source, gint* timeout) -> gboolean {
        *timeout = -1;
        return steps_of(source).prepare();
    },
    [](GSource* source) -> gboolean { return steps_of(source).check(); },
    [](GSource* source, GSourceFunc, gpointer) -> gboolean {
        steps_of(source).dispatch();
        return G_SOURCE_CONTINUE;
    },
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

CallbackSource::CallbackSource(GMainContext* context, const char* name, Steps steps) : m_steps(std::move(steps)) {
    m_source = g_source_new(&g_callback_funcs, sizeof(SourceRecord));
    reinterpret_cast<SourceRecord*>(m_source)->steps = &m_steps;
    g_source_set_name(m_source, name);
    g_source_set_priority(m_source, G_PRIORITY_DEFAULT);
    g_source_attach(m_source, context);
}

CallbackSource::~CallbackSource() {
    g_source_destroy(m_source);
    g_source_unref(m_source);
}

DeferredCalls::DeferredCalls(GMainContext* context, const char* name)
    : m_source(context, name,
               CallbackSource::Steps{[this] { return start_turn(); }, [this] { return m_due > 0; },
                                     [this] { run_due(); }}) {}

// GLib prepares every source at the start of a turn, before it dispatches any; a source that is
// still ready from an earlier turn is not prepared again and keeps its older, smaller count. Calls
// queued after this point, by a source dispatched earlier in the same turn, wait for the next one.
bool DeferredCalls::start_turn() {
    m_due = m_calls.size();
    return m_due > 0;
}

void DeferredCalls::run_due() {
    for (std::size_t due = std::exchange(m_due, 0); due > 0 && !m_calls.empty(); --due) {
        Call call = std::move(m_calls.front());
        m_calls.pop_front();
        call();
    }
}

} // namespace brisquel::shell
