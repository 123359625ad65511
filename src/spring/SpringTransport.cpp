// Spring's transport text: the encoders of the request path.
#include <fmt/format.h>

#include <string_view>

#include "base/PercentEscape.h"
#include "spring/KMSException.h"
#include "spring/Spring.h"

namespace ulvo {

namespace {

// Bytes kept besides ASCII letters and digits. Narrower than RFC 3986's
// unreserved set: the collector's reader takes "~" as its back-reference
// marker (see compress), so a "~" in a text must arrive escaped.
constexpr std::string_view kKeptPunctuation = "-_.";

// A number's decimal text. Floating-point numbers take their shortest exact
// form; an exponent's "+" is escaped so it cannot be read as a separator.
void appendNumber(const Value& number, std::string& buf) {
    if (const auto flag = number.asBoolean()) {
        buf += *flag ? '1' : '0';
    } else if (number.isInteger()) {
        fmt::format_to(std::back_inserter(buf), "{}", *number.asInteger());
    } else {
        Spring::encode(fmt::format("{}", *number.asReal()), buf);
    }
}

}  // namespace

std::string Spring::encode(std::optional<std::string_view> text) {
    if (!text) return "NULL";
    std::string buf;
    encode(*text, buf);
    return buf;
}

void Spring::encode(std::string_view text, std::string& buf) {
    appendPercentEscaped(text, kKeptPunctuation, buf);
}

std::string Spring::sf(const Value& object) {
    std::string buf;
    sf(object, buf);
    return buf;
}

void Spring::sf(const Value& object, std::string& buf) {
    switch (object.kind()) {
        case Value::Kind::None:
        case Value::Kind::Null:
            buf += "null";
            return;
        case Value::Kind::String:
            encode(*object.asString(), buf);
            return;
        case Value::Kind::Boolean:
        case Value::Kind::Integer:
        case Value::Kind::Real:
            appendNumber(object, buf);
            return;
        case Value::Kind::Array: {
            buf += ',';
            bool first = true;
            for (const Value& element : *object.asArray()) {
                if (!first) buf += '+';
                first = false;
                sf(element, buf);
            }
            buf += ';';
            return;
        }
        case Value::Kind::Dictionary: {
            // Keys are strings by construction, so the invalid-key error of
            // other value trees cannot arise here.
            buf += ',';
            bool first = true;
            for (const auto& [key, member] : *object.asDictionary()) {
                if (!first) buf += '+';
                first = false;
                encode(key, buf);
                buf += '=';
                sf(member, buf);
            }
            buf += ';';
            return;
        }
        case Value::Kind::Date:
        case Value::Kind::Data:
            break;
    }
    throw KMSException(kmserror::kUnsupportedObject,
                       "unsupported object for transit: " + object.description());
}

std::string Spring::convertNumberToStringWithRadix(std::int64_t value, int radix) {
    if (radix < 2 || radix > static_cast<int>(kBase36Digits.size())) {
        throw KMSException(kmserror::kIllegalArgument, fmt::format("radix {} out of range", radix));
    }
    // Digits of the magnitude, in unsigned arithmetic so the most negative
    // value has one too.
    std::uint64_t rest =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), kBase36Digits[rest % static_cast<unsigned>(radix)]);
        rest /= static_cast<unsigned>(radix);
    } while (rest != 0);
    if (value < 0) digits.insert(digits.begin(), '-');
    return digits;
}

std::string Spring::transmission(const Value& object, std::vector<std::string>& stack) {
    switch (object.kind()) {
        case Value::Kind::None:
        case Value::Kind::Null:
            return "null";
        case Value::Kind::String:
            return encode(std::string_view(*object.asString()));
        case Value::Kind::Boolean:
            return *object.asBoolean() ? "true" : "false";
        case Value::Kind::Integer:
        case Value::Kind::Real: {
            std::string text;
            appendNumber(object, text);
            return text;
        }
        case Value::Kind::Array: {
            std::string text = ",";
            bool first = true;
            for (const Value& element : *object.asArray()) {
                if (!first) text += '+';
                first = false;
                text += compress(transmission(element, stack), stack);
            }
            text += ';';
            return text;
        }
        default:
            return "";
    }
}

std::string Spring::compress(const std::string& text, std::vector<std::string>& stack) {
    const auto it = std::find(stack.begin(), stack.end(), text);
    if (it != stack.end()) return "~" + std::to_string(it - stack.begin());
    stack.push_back(text);
    return text;
}

}  // namespace ulvo
