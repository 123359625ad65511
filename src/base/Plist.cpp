#include "base/Plist.h"

#include <plist/plist.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace ulvo::plist {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the property-list epoch.
constexpr double kPlistEpochOffset = 978307200.0;
constexpr int kMaxNestingDepth = 512;

struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

Error plistError(std::string message) {
    return Error{errordomain::kPlist, 0, std::move(message)};
}

// libplist aborts on strings and keys with an embedded NUL character, so
// such documents are refused before they reach it. In XML a NUL can only be
// a raw byte (not well-formed) or a character reference that evaluates to 0.
bool xmlHasNul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return true;
    for (std::size_t at = text.find("&#"); at != std::string_view::npos;
         at = text.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const std::size_t digits = i;
        bool zero = true;
        while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
            if (!hex && !std::isdigit(static_cast<unsigned char>(text[i]))) break;
            zero &= text[i] == '0';
            ++i;
        }
        if (i > digits && zero) return true;
    }
    return false;
}

// Reads a big-endian unsigned integer of `width` bytes at `at`.
std::optional<std::uint64_t> readBigEndian(std::string_view bytes, std::uint64_t at,
                                           std::uint64_t width) {
    if (width == 0 || width > 8 || at > bytes.size() || bytes.size() - at < width) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < width; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Walks the object table of a binary property list and reports whether any
// string holds a NUL character, or whether the table is out of bounds.
bool binaryHasNulOrIsDamaged(std::string_view bytes) {
    if (bytes.size() < 8 + 32) return true;
    const std::uint64_t trailer = bytes.size() - 32;
    const auto offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const auto objectCount = readBigEndian(bytes, trailer + 8, 8);
    const auto tableOffset = readBigEndian(bytes, trailer + 24, 8);
    if (!objectCount || !tableOffset || offsetSize == 0 || offsetSize > 8) return true;
    if (*objectCount > bytes.size() || *tableOffset > trailer ||
        (trailer - *tableOffset) / offsetSize < *objectCount) {
        return true;
    }
    for (std::uint64_t object = 0; object < *objectCount; ++object) {
        const auto offset = readBigEndian(bytes, *tableOffset + object * offsetSize, offsetSize);
        if (!offset || *offset >= trailer) return true;
        const auto marker = static_cast<unsigned char>(bytes[*offset]);
        const int kind = marker >> 4;
        if (kind != 5 && kind != 6) continue;
        std::uint64_t length = marker & 0x0f;
        std::uint64_t start = *offset + 1;
        if (length == 0x0f) {
            if (start >= trailer) return true;
            const auto intMarker = static_cast<unsigned char>(bytes[start]);
            if (intMarker >> 4 != 1) return true;
            const std::uint64_t width = std::uint64_t{1} << (intMarker & 0x0f);
            const auto count = readBigEndian(bytes, start + 1, width);
            if (!count) return true;
            length = *count;
            start += 1 + width;
        }
        const std::uint64_t unit = kind == 5 ? 1 : 2;
        if (start > trailer || length > (trailer - start) / unit) return true;
        for (std::uint64_t i = 0; i < length; ++i) {
            const std::uint64_t at = start + i * unit;
            const bool nul =
                unit == 1 ? bytes[at] == '\0' : bytes[at] == '\0' && bytes[at + 1] == '\0';
            if (nul) return true;
        }
    }
    return false;
}

Expected<Value> toValue(plist_t node, int depth) {
    if (depth > kMaxNestingDepth) return plistError("property list nests too deeply");
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // libplist keeps signed integers as two's complement.
            return Value(static_cast<long long>(u));
        }
        case PLIST_UID: {
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(static_cast<long long>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return Value(std::string(text ? text : "", text ? length : 0));
        }
        case PLIST_KEY: {
            char* text = nullptr;
            plist_get_key_val(node, &text);
            Value v(std::string(text ? text : ""));
            std::free(text);
            return v;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            Data data(reinterpret_cast<std::uint8_t*>(bytes),
                      reinterpret_cast<std::uint8_t*>(bytes) + length);
            std::free(bytes);
            return Value(std::move(data));
        }
        case PLIST_DATE: {
            std::int32_t sec = 0;
            std::int32_t usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value(Date{kPlistEpochOffset + sec + usec / 1e6});
        }
        case PLIST_ARRAY: {
            Array elements;
            const std::uint32_t count = plist_array_get_size(node);
            elements.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                auto element = toValue(plist_array_get_item(node, i), depth + 1);
                if (!element.hasValue()) return element;
                elements.push_back(std::move(element).value());
            }
            return Value(std::move(elements));
        }
        case PLIST_DICT: {
            Dictionary members;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::optional<Error> failure;
            while (true) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                auto member = toValue(item, depth + 1);
                if (!member.hasValue()) {
                    failure = member.error();
                    std::free(key);
                    break;
                }
                members.insert_or_assign(std::string(key ? key : ""), std::move(member).value());
                std::free(key);
            }
            std::free(it);
            if (failure) return *failure;
            return Value(std::move(members));
        }
        default:
            return plistError("unsupported property-list node");
    }
}

Expected<Node> toNode(const Value& v, int depth) {
    if (depth > kMaxNestingDepth) return plistError("value nests too deeply");
    switch (v.kind()) {
        case Value::Kind::None:
        case Value::Kind::Null:
            return plistError("null has no property-list form");
        case Value::Kind::Boolean:
            return Node(plist_new_bool(*v.asBoolean() ? 1 : 0));
        case Value::Kind::Integer:
            return Node(plist_new_uint(static_cast<std::uint64_t>(*v.asInteger())));
        case Value::Kind::Real:
            return Node(plist_new_real(*v.asReal()));
        case Value::Kind::String:
            return Node(plist_new_string(v.asString()->c_str()));
        case Value::Kind::Date: {
            const double relative = v.asDate()->secondsSince1970 - kPlistEpochOffset;
            if (!(relative > std::numeric_limits<std::int32_t>::min() &&
                  relative < std::numeric_limits<std::int32_t>::max())) {
                return plistError("date out of the property-list range");
            }
            const double whole = std::floor(relative);
            return Node(plist_new_date(static_cast<std::int32_t>(whole),
                                       static_cast<std::int32_t>((relative - whole) * 1e6)));
        }
        case Value::Kind::Data: {
            const Data& data = *v.asData();
            return Node(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
        }
        case Value::Kind::Array: {
            Node array(plist_new_array());
            for (const Value& element : *v.asArray()) {
                auto child = toNode(element, depth + 1);
                if (!child.hasValue()) return child.error();
                plist_array_append_item(array.get(), child.value().release());
            }
            return array;
        }
        case Value::Kind::Dictionary: {
            Node dict(plist_new_dict());
            for (const auto& [key, member] : *v.asDictionary()) {
                if (member.isNull() || member.isAbsent()) continue;
                auto child = toNode(member, depth + 1);
                if (!child.hasValue()) return child.error();
                plist_dict_set_item(dict.get(), key.c_str(), child.value().release());
            }
            return dict;
        }
    }
    return plistError("unknown value kind");
}

}  // namespace

Expected<Value> decode(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return plistError("not a property list");
    }
    const bool binary = bytes.substr(0, 6) == "bplist";
    if (binary ? binaryHasNulOrIsDamaged(bytes) : xmlHasNul(bytes)) {
        return plistError("not a property list (damaged, or a text holds a NUL character)");
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    if (!raw) return plistError("not a property list");
    const Node root(raw);
    return toValue(root.get(), 0);
}

Expected<std::string> encode(const Value& value, Format format) {
    auto root = toNode(value, 0);
    if (!root.hasValue()) return root.error();
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == Format::Xml) {
        plist_to_xml(root.value().get(), &bytes, &length);
    } else {
        plist_to_bin(root.value().get(), &bytes, &length);
    }
    if (!bytes) return plistError("property list could not be encoded");
    std::string out(bytes, length);
    if (format == Format::Xml) {
        plist_to_xml_free(bytes);
    } else {
        plist_to_bin_free(bytes);
    }
    return out;
}

}  // namespace ulvo::plist
