/*
 * Converts between JSON text and the Value tree using nlohmann::json. decode feeds the parser's
 * SAX events into TreeBuilder, which keeps a stack of open containers and hangs each finished
 * value on the container below it. encode and quote turn a Value into a nlohmann::json document
 * and dump it. Decoding stops once containers nest more than 512 deep and reports the parser's
 * byte position. Dumping replaces invalid UTF-8 with U+FFFD instead of throwing.
 */
#include "base/Json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/Base64.h"
#include "base/DateFormat.h"

namespace ulvo::json {

namespace {

// This counts open containers: a text whose arrays and objects nest 512 deep decodes, and the
// 513th opening bracket stops the parse.
constexpr std::size_t kMaxNestingDepth = 512;

// Builds the value tree straight from the parser's events, so no
// intermediate JSON document is made.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return add(Value::null()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t i) override { return add(Value(std::int64_t{i})); }
    bool number_unsigned(number_unsigned_t u) override {
        // JSON integers above the largest int64 arrive here and become doubles, losing precision;
        // 18446744073709551615, for example, is kept as about 1.8e19. Negative integers come
        // through number_integer instead.
        if (u > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return add(Value(static_cast<double>(u)));
        }
        return add(Value(static_cast<std::int64_t>(u)));
    }
    bool number_float(number_float_t d, const string_t&) override { return add(Value(d)); }
    bool string(string_t& s) override { return add(Value(std::move(s))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        if (!enter()) return false;
        // The key field stays empty until key() fills it, just before each member's value arrives.
        frames_.push_back(Frame{Dictionary{}, {}, {}, true});
        return true;
    }
    bool key(string_t& k) override {
        frames_.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (!enter()) return false;
        frames_.push_back(Frame{{}, Array{}, {}, false});
        return true;
    }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        // Records the parser's byte position and message; returning false makes sax_parse stop and
        // return false, and decode then reports this error rather than its generic one.
        error_ = Error{errordomain::kJson, static_cast<long>(position), e.what()};
        return false;
    }

    Value takeResult() { return std::move(result_); }
    const std::optional<Error>& error() const { return error_; }

  private:
    struct Frame {
        Dictionary dictionary;
        Array array;
        std::string key;
        bool isObject;
    };

    // Nesting is bounded so that walking or freeing a tree never exhausts the stack.
    bool enter() {
        if (frames_.size() < kMaxNestingDepth) return true;
        error_ =
            Error{errordomain::kJson, 0,
                  "JSON text nests deeper than " + std::to_string(kMaxNestingDepth) + " levels"};
        return false;
    }

    bool add(Value v) {
        if (frames_.empty()) {
            // A value with no open container is the whole document, which is how a top-level
            // scalar (a fragment) becomes the result.
            result_ = std::move(v);
        } else if (Frame& top = frames_.back(); top.isObject) {
            // A repeated key keeps its last value, as the platform parser does.
            top.dictionary.insert_or_assign(std::move(top.key), std::move(v));
        } else {
            top.array.push_back(std::move(v));
        }
        return true;
    }

    bool close() {
        // Runs on end_object or end_array. The finished frame is popped before add(), so the
        // container lands in the enclosing frame or, at the outermost level, becomes the result.
        Frame top = std::move(frames_.back());
        frames_.pop_back();
        return add(top.isObject ? Value(std::move(top.dictionary)) : Value(std::move(top.array)));
    }

    std::vector<Frame> frames_;
    Value result_;
    std::optional<Error> error_;
};

// The library's own form of a value. Text that is not UTF-8 has no JSON
// form: its bad bytes become U+FFFD, so the output is always valid JSON.
nlohmann::json toLibrary(const Value& v) {
    // Walks the tree recursively; absent and null values both become JSON null.
    switch (v.kind()) {
        case Value::Kind::None:
        case Value::Kind::Null:
            return nullptr;
        case Value::Kind::Boolean:
            return *v.asBoolean();
        case Value::Kind::Integer:
            return *v.asInteger();
        case Value::Kind::Real:
            return *v.asReal();  // no infinities or NaN in JSON: the library writes null
        case Value::Kind::String:
            return *v.asString();
        case Value::Kind::Date:
            return formatIso8601(*v.asDate());
        case Value::Kind::Data:
            return base64Encode(*v.asData());
        case Value::Kind::Array: {
            nlohmann::json elements = nlohmann::json::array();
            for (const Value& element : *v.asArray())
                elements.push_back(toLibrary(element));
            return elements;
        }
        case Value::Kind::Dictionary: {
            nlohmann::json members = nlohmann::json::object();
            for (const auto& [key, member] : *v.asDictionary())
                members.emplace(key, toLibrary(member));
            return members;
        }
    }
    // Reached only for a kind outside the enumerators listed above.
    return nullptr;
}

std::string dump(const nlohmann::json& document, bool pretty) {
    // An indent of -1 gives the compact form. ensure_ascii=false keeps non-ASCII UTF-8 as raw
    // bytes, and the replace handler writes U+FFFD for invalid UTF-8.
    return document.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string quote(std::string_view text) {
    // A JSON string dumped compactly is exactly its quoted, escaped literal.
    return dump(nlohmann::json(std::string(text)), false);
}

Expected<Value> decode(std::string_view text) {
    TreeBuilder builder;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::json::input_format_t::json, true, false);
    if (!ok || builder.error()) {
        if (builder.error()) return *builder.error();
        // The parser failed without a recorded error, so there is no position to report.
        return Error{errordomain::kJson, 0, "JSON text could not be decoded"};
    }
    return builder.takeResult();
}

std::string encode(const Value& value, EncodeOptions options) {
    return dump(toLibrary(value), options.pretty);
}

}  // namespace ulvo::json
