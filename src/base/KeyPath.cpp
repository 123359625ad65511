/*
 * Resolves a dotted path through a Value tree, looping down dictionary levels and recursing once
 * per element when a list is reached before the path ends.
 */
#include "base/KeyPath.h"

namespace ulvo {

Value valueForKeyPath(const Value& root, std::string_view path) {
    const Value* current = &root;
    Value holder;  // keeps a member alive while it is walked
    while (true) {
        // With no dot, part is the whole remaining path and rest is empty, so an empty path looks
        // up the empty key.
        const std::size_t dot = path.find('.');
        const std::string_view part = path.substr(0, dot);
        const std::string_view rest =
            dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
        const bool last = dot == std::string_view::npos;

        if (const Dictionary* members = current->asDictionary()) {
            const auto it = members->find(part);
            if (it == members->end()) return {};
            // The member is returned as it is, so a list found by the last part comes back whole
            // rather than fanned out.
            if (last) return it->second;
            holder = it->second;
            current = &holder;
            path = rest;
            continue;
        }
        if (const Array* elements = current->asArray()) {
            // The whole remaining path, this part included, fans out.
            Array results;
            results.reserve(elements->size());
            for (const Value& element : *elements) {
                Value result = valueForKeyPath(element, path);
                results.push_back(result.isAbsent() ? Value::null() : std::move(result));
            }
            return Value(std::move(results));
        }
        // A scalar or absent value reached with path still left yields absent.
        return {};
    }
}

}  // namespace ulvo
