/*
 * Checks, before a handler is connected, that what a GLib signal emits matches the handler's
 * declared shape. kindOfType sorts a parameter's GType into whole number, floating point or
 * pointer. signatureMatches looks the signal up on the instance's type and compares the argument
 * count, whether a value is returned and each argument's kind, logging a critical message on any
 * mismatch.
 */
#include "platform/gtk/Signals.h"

namespace ulvo::signaldetail {

namespace {

Kind kindOfType(GType type) {
    // The static-scope flag can be set on a parameter type and must be masked off before the
    // fundamental type is taken.
    switch (G_TYPE_FUNDAMENTAL(type & ~G_SIGNAL_TYPE_STATIC_SCOPE)) {
        case G_TYPE_CHAR:
        case G_TYPE_UCHAR:
        case G_TYPE_BOOLEAN:
        case G_TYPE_INT:
        case G_TYPE_UINT:
        case G_TYPE_LONG:
        case G_TYPE_ULONG:
        case G_TYPE_INT64:
        case G_TYPE_UINT64:
        case G_TYPE_ENUM:
        case G_TYPE_FLAGS:
            return Kind::Whole;
        case G_TYPE_FLOAT:
        case G_TYPE_DOUBLE:
            return Kind::Floating;
        default:
            // Strings, objects, boxed types, param specs and every other fundamental type are
            // passed as pointers.
            return Kind::Pointer;
    }
}

}  // namespace

bool signatureMatches(gpointer instance, const char* signal, bool returnsValue, const Kind* kinds,
                      guint count) {
    guint id = 0;
    GQuark detail = 0;
    // Accepts detailed names such as "notify::width"; an unknown name is refused before any query.
    if (!g_signal_parse_name(signal, G_TYPE_FROM_INSTANCE(instance), &id, &detail, TRUE)) {
        g_critical("%s has no signal \"%s\"", G_OBJECT_TYPE_NAME(instance), signal);
        return false;
    }
    GSignalQuery query{};
    g_signal_query(id, &query);
    bool matches = query.n_params == count && (query.return_type != G_TYPE_NONE) == returnsValue;
    for (guint i = 0; matches && i < count; ++i)
        matches = kindOfType(query.param_types[i]) == kinds[i];
    if (!matches) {
        g_critical("handler for %s::%s does not take what the signal passes (%u arguments)",
                   G_OBJECT_TYPE_NAME(instance), signal, query.n_params);
    }
    return matches;
}

}  // namespace ulvo::signaldetail
