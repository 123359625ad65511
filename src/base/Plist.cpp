#include "base/Plist.h"

#include "base/XmlText.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace ulvo::plist {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the property-list epoch.
constexpr double kPlistEpochOffset = 978307200.0;
constexpr int kMaxNestingDepth = 512;
// More nodes than any favourites or settings file holds by far, few enough
// to read in well under a second.
constexpr std::uint32_t kMaxDepth = kMaxNestingDepth;
constexpr std::uint64_t kMaxExpandedNodes = 4'000'000;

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

// libplist builds an XML document's tree without recursing, but frees it
// (and we convert it) recursively: a million nested elements overflow the
// stack. Counts element nesting without parsing: comments, CDATA sections,
// declarations and processing instructions are skipped, "<x/>" opens
// nothing. Texts cannot hold a raw "<", so every other "<" starts a tag.
bool xmlNestsTooDeeply(std::string_view text) {
    constexpr int kMaxElementDepth = kMaxNestingDepth + 3;  // <plist>, leaf and slack
    int depth = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const std::string_view rest = text.substr(at);
        std::string_view end = ">";
        if (rest.substr(0, 4) == "<!--") {
            end = "-->";
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            end = "]]>";
        } else if (rest.substr(0, 2) == "<?") {
            end = "?>";
        }
        const std::size_t close = text.find(end, at + 1);
        if (close == std::string_view::npos) return false;  // libplist refuses it whole
        const char kind = rest.size() > 1 ? rest[1] : '\0';
        if (kind == '/') {
            --depth;
        } else if (kind != '!' && kind != '?' && text[close - 1] != '/') {
            if (++depth > kMaxElementDepth) return true;
        }
        at = close + end.size();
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

// The length field of a binary object at `offset`: the low nibble of its
// marker, or the integer object that follows a nibble of 0xF. Sets `start`
// to the first byte after it.
std::optional<std::uint64_t> binaryLength(std::string_view bytes, std::uint64_t offset,
                                          std::uint64_t end, std::uint64_t& start) {
    std::uint64_t length = static_cast<unsigned char>(bytes[offset]) & 0x0f;
    start = offset + 1;
    if (length != 0x0f) return length;
    if (start >= end) return std::nullopt;
    const auto intMarker = static_cast<unsigned char>(bytes[start]);
    if (intMarker >> 4 != 1 || (intMarker & 0x0f) > 3) return std::nullopt;
    const std::uint64_t width = std::uint64_t{1} << (intMarker & 0x0f);
    const auto count = readBigEndian(bytes, start + 1, width);
    start += 1 + width;
    return count;
}

// A binary property list's layout, from its 32-byte trailer.
struct BinaryLayout {
    std::uint64_t trailer = 0;  // where the trailer starts: objects end there
    unsigned offsetSize = 0;    // bytes per entry of the offset table
    unsigned refSize = 0;       // bytes per object reference
    std::uint64_t objectCount = 0;
    std::uint64_t topObject = 0;
    std::uint64_t tableOffset = 0;
};

// The layout, when its numbers are in bounds of `bytes`.
std::optional<BinaryLayout> binaryLayout(std::string_view bytes) {
    if (bytes.size() < 8 + 32) return std::nullopt;
    const std::uint64_t trailer = bytes.size() - 32;
    const auto offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const auto refSize = static_cast<unsigned char>(bytes[trailer + 7]);
    const auto objectCount = readBigEndian(bytes, trailer + 8, 8);
    const auto topObject = readBigEndian(bytes, trailer + 16, 8);
    const auto tableOffset = readBigEndian(bytes, trailer + 24, 8);
    if (!objectCount || !topObject || !tableOffset || offsetSize == 0 || offsetSize > 8 ||
        refSize == 0 || refSize > 8) {
        return std::nullopt;
    }
    if (*objectCount > bytes.size() || *topObject >= *objectCount || *tableOffset > trailer ||
        (trailer - *tableOffset) / offsetSize < *objectCount) {
        return std::nullopt;
    }
    return BinaryLayout{trailer, offsetSize, refSize, *objectCount, *topObject, *tableOffset};
}

// Where a container's references start and how many there are; none for
// other objects.
struct BinaryRefs {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
};

// Reads the object table: each container's references, by object. Nullopt
// when an object lies out of bounds or a text holds a NUL.
std::optional<std::vector<BinaryRefs>> binaryReferences(std::string_view bytes,
                                                        const BinaryLayout& layout) {
    const std::uint64_t trailer = layout.trailer;
    std::vector<BinaryRefs> refs(layout.objectCount);
    for (std::uint64_t object = 0; object < layout.objectCount; ++object) {
        const auto offset = readBigEndian(bytes, layout.tableOffset + object * layout.offsetSize,
                                          layout.offsetSize);
        if (!offset || *offset >= trailer) return std::nullopt;
        const int kind = static_cast<unsigned char>(bytes[*offset]) >> 4;
        if (kind != 5 && kind != 6 && kind != 0xa && kind != 0xc && kind != 0xd) continue;
        std::uint64_t start = 0;
        const auto length = binaryLength(bytes, *offset, trailer, start);
        if (!length || start > trailer) return std::nullopt;
        if (kind == 5 || kind == 6) {
            const std::uint64_t unit = kind == 5 ? 1 : 2;
            if (*length > (trailer - start) / unit) return std::nullopt;
            for (std::uint64_t i = 0; i < *length; ++i) {
                const std::uint64_t at = start + i * unit;
                const bool nul =
                    unit == 1 ? bytes[at] == '\0' : bytes[at] == '\0' && bytes[at + 1] == '\0';
                if (nul) return std::nullopt;
            }
            continue;
        }
        // A dictionary holds its keys' references, then its values'.
        const std::uint64_t count = kind == 0xd ? 2 * *length : *length;
        if (*length > trailer || count > (trailer - start) / layout.refSize) return std::nullopt;
        refs[object] = {start, count};
    }
    return refs;
}

// Walks the object graph depth-first from the top object, without
// recursion; each object's depth and expanded size are worked out once,
// after its children's. False when the graph has a cycle, a reference out
// of bounds, or nests or expands beyond the limits.
bool binaryGraphIsBounded(std::string_view bytes, const BinaryLayout& layout,
                          const std::vector<BinaryRefs>& refs) {
    enum : std::uint8_t { kUnseen, kOnPath, kDone };
    std::vector<std::uint8_t> state(layout.objectCount, kUnseen);
    std::vector<std::uint32_t> depth(layout.objectCount, 1);
    std::vector<std::uint64_t> size(layout.objectCount, 1);
    // Counts a finished child into its parent; false past the limits.
    const auto addChild = [&](std::uint64_t parent, std::uint64_t child) {
        depth[parent] = std::max(depth[parent], depth[child] + 1);
        size[parent] += size[child];
        return depth[parent] <= kMaxDepth && size[parent] <= kMaxExpandedNodes;
    };
    struct Frame {
        std::uint64_t object;
        std::uint64_t next;  // the next reference to follow
    };
    std::vector<Frame> path{{layout.topObject, 0}};
    state[layout.topObject] = kOnPath;
    while (!path.empty()) {
        Frame& frame = path.back();
        const BinaryRefs& own = refs[frame.object];
        if (frame.next == own.count) {
            state[frame.object] = kDone;
            const std::uint64_t done = frame.object;
            path.pop_back();
            if (!path.empty() && !addChild(path.back().object, done)) return false;
            continue;
        }
        const auto child =
            readBigEndian(bytes, own.start + frame.next * layout.refSize, layout.refSize);
        ++frame.next;
        if (!child || *child >= layout.objectCount || state[*child] == kOnPath) return false;
        if (state[*child] == kDone) {
            if (!addChild(frame.object, *child)) return false;
            continue;
        }
        if (path.size() >= kMaxDepth) return false;
        state[*child] = kOnPath;
        path.push_back({*child, 0});
    }
    return true;
}

// Checks a binary property list before libplist reads it. libplist aborts
// on a text holding a NUL character, and its reader recurses once per
// nesting level and once per reference (an object referred to twice is read
// twice), so a deep or cyclic object graph overflows its stack and a graph
// sharing objects level after level takes forever. This walk reads the
// object table on its own: false when it is out of bounds, a text holds a
// NUL, the graph has a cycle, nests deeper than the decoder goes, or would
// expand to more nodes than any file of the app holds.
bool binaryIsSound(std::string_view bytes) {
    const auto layout = binaryLayout(bytes);
    if (!layout) return false;
    const auto refs = binaryReferences(bytes, *layout);
    return refs && binaryGraphIsBounded(bytes, *layout, *refs);
}

Expected<Value> toValue(plist_t node, int depth);

// An array node's elements, read by iterator: reading by index walks the
// list from its start each time in arrays the binary reader built.
Expected<Value> arrayToValue(plist_t node, int depth) {
    Array elements;
    elements.reserve(plist_array_get_size(node));
    plist_array_iter it = nullptr;
    plist_array_new_iter(node, &it);
    const std::unique_ptr<void, decltype(&std::free)> iterator(it, &std::free);
    while (true) {
        plist_t item = nullptr;
        plist_array_next_item(node, it, &item);
        if (!item) break;
        auto element = toValue(item, depth + 1);
        if (!element.hasValue()) return element;
        elements.push_back(std::move(element).value());
    }
    return Value(std::move(elements));
}

Expected<Value> dictionaryToValue(plist_t node, int depth) {
    Dictionary members;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    const std::unique_ptr<void, decltype(&std::free)> iterator(it, &std::free);
    while (true) {
        char* keyText = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &keyText, &item);
        const std::unique_ptr<char, decltype(&std::free)> key(keyText, &std::free);
        if (!item) break;
        auto member = toValue(item, depth + 1);
        if (!member.hasValue()) return member;
        members.insert_or_assign(xmltext::validUtf8(key ? key.get() : ""),
                                 std::move(member).value());
    }
    return Value(std::move(members));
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
            return Value(xmltext::validUtf8(std::string_view(text ? text : "", text ? length : 0)));
        }
        case PLIST_KEY: {
            char* text = nullptr;
            plist_get_key_val(node, &text);
            Value v(xmltext::validUtf8(text ? text : ""));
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
        case PLIST_ARRAY:
            return arrayToValue(node, depth);
        case PLIST_DICT:
            return dictionaryToValue(node, depth);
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
            return Node(plist_new_string(xmltext::xmlCharacters(*v.asString()).c_str()));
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
                plist_dict_set_item(dict.get(), xmltext::xmlCharacters(key).c_str(),
                                    child.value().release());
            }
            return dict;
        }
    }
    return plistError("unknown value kind");
}

// libplist writes a carriage return as it is, which an XML reader hands
// back as a line feed; as a character reference it survives. Outside texts
// libplist's XML holds none.
std::string withCarriageReturnsEscaped(std::string xml) {
    if (xml.find('\r') == std::string::npos) return xml;
    std::string out;
    out.reserve(xml.size() + 16);
    for (const char c : xml) {
        if (c == '\r') {
            out += "&#13;";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Expected<Value> decode(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return plistError("not a property list");
    }
    const bool binary = bytes.substr(0, 6) == "bplist";
    if (binary ? !binaryIsSound(bytes) : xmlHasNul(bytes)) {
        return plistError(
            "not a property list (damaged, nested too deeply, or a text holds a NUL character)");
    }
    if (!binary && xmlNestsTooDeeply(bytes)) return plistError("property list nests too deeply");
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
        return withCarriageReturnsEscaped(std::move(out));
    }
    plist_to_bin_free(bytes);
    return out;
}

}  // namespace ulvo::plist
