/*
 * Builds new value trees and never changes its inputs. dictionaryByMerging walks two sorted
 * dictionaries side by side, copies keys found on one side only and recurses where both sides hold
 * a dictionary. dictionaryWithoutNulls and arrayWithoutNulls call each other to drop null members
 * at every depth of mixed dictionaries and lists.
 */
#include "base/DictionaryHelpers.h"

namespace ulvo {

namespace {
// A shared empty map, so a base that is not a dictionary merges as if it were {}.
const Dictionary kEmpty;
}

Value dictionaryByMerging(const Value& base, const Value& override) {
    const Dictionary* overrides = override.asDictionary();
    // When the override is not a dictionary, the result is the base if the base is a dictionary,
    // and an empty dictionary otherwise.
    if (!overrides) return base.isDictionary() ? base : Value(Dictionary{});
    const Dictionary* bases = base.asDictionary();
    if (!bases) bases = &kEmpty;

    // Both maps are sorted: one pass over each, appending at the end.
    Dictionary result;
    // Because keys come out in order, every emplace_hint at end() inserts in constant time.
    auto b = bases->begin();
    auto o = overrides->begin();
    while (b != bases->end() || o != overrides->end()) {
        // The base key comes first, or the overrides are used up, so the base member is copied as
        // it stands.
        if (o == overrides->end() || (b != bases->end() && b->first < o->first)) {
            result.emplace_hint(result.end(), *b);
            ++b;
        } else if (b == bases->end() || o->first < b->first) {
            result.emplace_hint(result.end(), *o);
            ++o;
        } else {
            // For a base of {a:{x:1}} and an override of {a:5}, the recursion sees an override
            // that is not a dictionary and keeps {x:1}; for an override of {a:{y:2}}, it gives
            // {x:1,y:2}.
            Value merged =
                b->second.isDictionary() ? dictionaryByMerging(b->second, o->second) : o->second;
            result.emplace_hint(result.end(), o->first, std::move(merged));
            ++b;
            ++o;
        }
    }
    return Value(std::move(result));
}

Value dictionaryWithoutNulls(const Value& dictionary) {
    const Dictionary* members = dictionary.asDictionary();
    if (!members) return dictionary;
    Dictionary result;
    for (const auto& [key, member] : *members) {
        if (member.isNull()) continue;
        // Nested dictionaries and lists are cleaned recursively, and scalars are copied.
        Value cleaned = member.isDictionary() ? dictionaryWithoutNulls(member)
                        : member.isArray()    ? arrayWithoutNulls(member)
                                              : member;
        result.emplace_hint(result.end(), key, std::move(cleaned));
    }
    return Value(std::move(result));
}

Value arrayWithoutNulls(const Value& array) {
    const Array* elements = array.asArray();
    if (!elements) return array;
    Array result;
    // Reserves for the worst case, in which no element is null.
    result.reserve(elements->size());
    for (const Value& element : *elements) {
        if (element.isNull()) continue;
        result.push_back(element.isDictionary() ? dictionaryWithoutNulls(element)
                         : element.isArray()    ? arrayWithoutNulls(element)
                                                : element);
    }
    return Value(std::move(result));
}

}  // namespace ulvo
