/*
 * Implements Value's typed reads, lookups, equality and text form. kind() takes the variant's
 * index as the kind, so the Storage alternatives and the ValueKind enumerators must stay in the
 * same order; every switch and index comparison here relies on that. Reads of the wrong kind give
 * nullopt or nullptr, lookups give a copy of a shared absent Value, and description() walks the
 * tree recursively through describe().
 */
#include "base/Value.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "base/DateFormat.h"
#include "base/Json.h"

namespace ulvo {

namespace {

// One default (kind None) Value built once, and copied out by both operator[] overloads on a miss.
const Value& absentValue() {
    static const Value absent;
    return absent;
}

// Strings print bare when they are plain words, like the platform does.
bool needsQuotes(std::string_view s) {
    // The empty string is quoted so it still shows as a value; any byte other than letters, digits
    // and _ . $ / : - forces quoting.
    if (s.empty()) return true;
    for (const unsigned char c : s) {
        const bool plain =
            std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || c == '-';
        if (!plain) return true;
    }
    return false;
}

void appendQuoted(std::string& out, std::string_view s) {
    if (!needsQuotes(s)) {
        out += s;
        return;
    }
    out += json::quote(s);
}

std::string formatReal(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    // Prefer the shortest text that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
        if (std::strtod(shorter, nullptr) == d) return shorter;
    }
    return buffer;
}

void describe(const Value& value, int depth, std::string& out) {
    // Each nesting level indents four spaces and children are written one level deeper, so list
    // {1, "x"} at depth 0 becomes the lines "(", "    1,", "    x" and ")".
    const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    switch (value.kind()) {
        case Value::Kind::None:
            out += "(absent)";
            break;
        case Value::Kind::Null:
            out += "<null>";
            break;
        case Value::Kind::Boolean:
            out += *value.asBoolean() ? "1" : "0";
            break;
        case Value::Kind::Integer:
            out += std::to_string(*value.asInteger());
            break;
        case Value::Kind::Real:
            out += formatReal(*value.asReal());
            break;
        case Value::Kind::String:
            appendQuoted(out, *value.asString());
            break;
        case Value::Kind::Date:
            out += formatIso8601(*value.asDate());
            break;
        case Value::Kind::Data: {
            // Data prints its length and lower-case hex, so bytes 0x0A 0xFF become {length = 2,
            // bytes = 0x0aff}.
            static constexpr char kHex[] = "0123456789abcdef";
            out += '{';
            out += "length = " + std::to_string(value.asData()->size()) + ", bytes = 0x";
            for (const auto byte : *value.asData()) {
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            }
            out += '}';
            break;
        }
        case Value::Kind::Array: {
            out += "(\n";
            const auto& elements = *value.asArray();
            for (std::size_t i = 0; i < elements.size(); ++i) {
                out += indent + "    ";
                describe(elements[i], depth + 1, out);
                // Every element but the last is followed by a comma; the dictionary entries below
                // each end in a semicolon, in the map's sorted key order.
                out += i + 1 < elements.size() ? ",\n" : "\n";
            }
            out += indent + ")";
            break;
        }
        case Value::Kind::Dictionary: {
            out += "{\n";
            for (const auto& [key, member] : *value.asDictionary()) {
                out += indent + "    ";
                appendQuoted(out, key);
                out += " = ";
                describe(member, depth + 1, out);
                out += ";\n";
            }
            out += indent + "}";
            break;
        }
    }
}

}  // namespace

std::optional<bool> Value::asBoolean() const {
    if (const auto* b = std::get_if<bool>(&storage_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::asInteger() const {
    if (const auto* i = std::get_if<std::int64_t>(&storage_)) return *i;
    // A boolean reads as integer 1 or 0, and asReal widens both integers and booleans, matching
    // isNumber.
    if (const auto* b = std::get_if<bool>(&storage_)) return *b ? 1 : 0;
    return std::nullopt;
}

std::optional<double> Value::asReal() const {
    if (const auto* d = std::get_if<double>(&storage_)) return *d;
    if (const auto i = asInteger()) return static_cast<double>(*i);
    return std::nullopt;
}

const std::string* Value::asString() const {
    const auto* s = std::get_if<std::shared_ptr<const std::string>>(&storage_);
    return s ? s->get() : nullptr;
}

std::optional<Date> Value::asDate() const {
    if (const auto* d = std::get_if<ulvo::Date>(&storage_)) return *d;
    return std::nullopt;
}

const Data* Value::asData() const {
    const auto* d = std::get_if<std::shared_ptr<const ulvo::Data>>(&storage_);
    return d ? d->get() : nullptr;
}

const Array* Value::asArray() const {
    const auto* a = std::get_if<std::shared_ptr<const ulvo::Array>>(&storage_);
    return a ? a->get() : nullptr;
}

const Dictionary* Value::asDictionary() const {
    const auto* d = std::get_if<std::shared_ptr<const ulvo::Dictionary>>(&storage_);
    return d ? d->get() : nullptr;
}

std::string Value::stringOr(std::string_view fallback) const {
    if (const auto* s = asString()) return *s;
    return std::string(fallback);
}

Value Value::operator[](std::string_view key) const {
    if (const auto* d = asDictionary()) {
        if (const auto it = d->find(key); it != d->end()) return it->second;
    }
    // Returns a copy; copying shares the underlying storage, so a hit costs one reference count.
    return absentValue();
}

Value Value::operator[](std::size_t index) const {
    if (const auto* a = asArray(); a && index < a->size()) return (*a)[index];
    return absentValue();
}

std::size_t Value::size() const {
    if (const auto* a = asArray()) return a->size();
    if (const auto* d = asDictionary()) return d->size();
    return 0;
}

std::string Value::description() const {
    std::string out;
    describe(*this, 0, out);
    return out;
}

bool Value::isSameStorage(const Value& other) const {
    // Different alternatives never match, so integer 1 and real 1.0, or true and 1, are unequal
    // here and in operator==.
    if (storage_.index() != other.storage_.index()) return false;
    return std::visit(
        [&](const auto& mine) -> bool {
            using T = std::decay_t<decltype(mine)>;
            const auto& theirs = std::get<T>(other.storage_);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else {
                // Shared pointers compare by address here, so two separately built equal strings
                // are not the same storage, and a NaN real is not the same as itself.
                return mine == theirs;
            }
        },
        storage_);
}

bool operator==(const Value& a, const Value& b) {
    if (a.storage_.index() != b.storage_.index()) return false;
    return std::visit(
        [&](const auto& mine) -> bool {
            using T = std::decay_t<decltype(mine)>;
            const auto& theirs = std::get<T>(b.storage_);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<T, double>) {
                // Unlike isSameStorage, any two NaN reals count as equal.
                return mine == theirs || (std::isnan(mine) && std::isnan(theirs));
            } else if constexpr (requires { *mine; }) {
                // The pointer alternatives are equal when they share storage, and otherwise by
                // content; lists and dictionaries compare their Values recursively through this
                // operator.
                return mine == theirs || *mine == *theirs;
            } else {
                return mine == theirs;
            }
        },
        a.storage_);
}

std::ostream& operator<<(std::ostream& out, const Value& value) {
    return out << value.description();
}

std::string_view kindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::None:
            return "absent";
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Boolean:
            return "boolean";
        case Value::Kind::Integer:
            return "integer";
        case Value::Kind::Real:
            return "real";
        case Value::Kind::String:
            return "string";
        case Value::Kind::Date:
            return "date";
        case Value::Kind::Data:
            return "data";
        case Value::Kind::Array:
            return "array";
        case Value::Kind::Dictionary:
            return "dictionary";
    }
    // Reached only for a kind value outside the enumerators.
    return "unknown";
}

}  // namespace ulvo
