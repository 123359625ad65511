#include "base/Json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/Base64.h"
#include "base/DateFormat.h"

namespace ulvo::json {

namespace {

constexpr std::size_t kMaxNestingDepth = 512;

// Builds the value tree straight from the parser's events, so no
// intermediate JSON document is made.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return add(Value::null()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t i) override { return add(Value(std::int64_t{i})); }
    bool number_unsigned(number_unsigned_t u) override {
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
        Frame top = std::move(frames_.back());
        frames_.pop_back();
        return add(top.isObject ? Value(std::move(top.dictionary)) : Value(std::move(top.array)));
    }

    std::vector<Frame> frames_;
    Value result_;
    std::optional<Error> error_;
};

void encodeString(std::string_view s, std::string& out) {
    out += '"';
    for (const char raw : s) {
        const auto c = static_cast<unsigned char>(raw);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += raw;
                }
        }
    }
    out += '"';
}

void encodeValue(const Value& v, const EncodeOptions& options, int depth, std::string& out) {
    const auto newline = [&](int level) {
        if (!options.pretty) return;
        out += '\n';
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    switch (v.kind()) {
        case Value::Kind::None:
        case Value::Kind::Null:
            out += "null";
            break;
        case Value::Kind::Boolean:
            out += *v.asBoolean() ? "true" : "false";
            break;
        case Value::Kind::Integer:
            out += std::to_string(*v.asInteger());
            break;
        case Value::Kind::Real: {
            const double d = *v.asReal();
            if (!std::isfinite(d)) {
                out += "null";  // JSON has no infinities or NaN
            } else {
                out += nlohmann::json(d).dump();
            }
            break;
        }
        case Value::Kind::String:
            encodeString(*v.asString(), out);
            break;
        case Value::Kind::Date:
            encodeString(formatIso8601(*v.asDate()), out);
            break;
        case Value::Kind::Data:
            encodeString(base64Encode(*v.asData()), out);
            break;
        case Value::Kind::Array: {
            const auto& elements = *v.asArray();
            out += '[';
            for (std::size_t i = 0; i < elements.size(); ++i) {
                if (i > 0) out += ',';
                newline(depth + 1);
                encodeValue(elements[i], options, depth + 1, out);
            }
            if (!elements.empty()) newline(depth);
            out += ']';
            break;
        }
        case Value::Kind::Dictionary: {
            const auto& members = *v.asDictionary();
            out += '{';
            bool first = true;
            for (const auto& [key, member] : members) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                encodeString(key, out);
                out += options.pretty ? ": " : ":";
                encodeValue(member, options, depth + 1, out);
            }
            if (!members.empty()) newline(depth);
            out += '}';
            break;
        }
    }
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out;
    encodeString(text, out);
    return out;
}

Expected<Value> decode(std::string_view text) {
    TreeBuilder builder;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::json::input_format_t::json, true, false);
    if (!ok || builder.error()) {
        if (builder.error()) return *builder.error();
        return Error{errordomain::kJson, 0, "JSON text could not be decoded"};
    }
    return builder.takeResult();
}

std::string encode(const Value& value, EncodeOptions options) {
    std::string out;
    encodeValue(value, options, 0, out);
    return out;
}

}  // namespace ulvo::json
