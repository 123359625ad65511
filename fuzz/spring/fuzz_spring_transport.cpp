// The transport encoders over arbitrary value trees: never a crash; only
// dates and data are refused; the text keeps its shape (every list and
// dictionary opens with "," and closes with ";", and nothing inside a
// string or number can be taken for a separator).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "spring/KMSException.h"
#include "spring/Spring.h"

namespace {

using ulvo::Value;

void require(bool condition) {
    if (!condition) std::abort();
}

// Choices 8 and 9 nest, so past depth 24 only leaves are built; once input runs out the provider
// returns the range minimum, which is choice 0, an empty Value, and that also ends recursion.
Value buildValue(FuzzedDataProvider& input, int depth) {
    switch (input.ConsumeIntegralInRange(0, depth > 24 ? 7 : 9)) {
        case 0:
            return Value();
        case 1:
            return Value::null();
        case 2:
            return Value(input.ConsumeBool());
        case 3:
            return Value(input.ConsumeIntegral<long long>());
        case 4:
            return Value(input.ConsumeFloatingPoint<double>());
        case 5:
            return Value(input.ConsumeRandomLengthString(32));
        case 6:
            return Value(ulvo::Date{input.ConsumeFloatingPoint<double>()});
        case 7: {
            const auto bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 8));
            return Value(ulvo::Data(bytes.begin(), bytes.end()));
        }
        case 8: {
            ulvo::Array elements;
            const int count = input.ConsumeIntegralInRange(0, 6);
            for (int i = 0; i < count; ++i)
                elements.push_back(buildValue(input, depth + 1));
            return Value(std::move(elements));
        }
        default: {
            ulvo::Dictionary members;
            const int count = input.ConsumeIntegralInRange(0, 6);
            for (int i = 0; i < count; ++i) {
                auto key = input.ConsumeRandomLengthString(16);
                // A repeated key replaces the earlier member, so a dictionary may hold fewer than
                // count members.
                members.insert_or_assign(std::move(key), buildValue(input, depth + 1));
            }
            return Value(std::move(members));
        }
    }
}

// Searches arrays and dictionary values recursively; keys are strings and are not checked.
bool holdsDateOrData(const Value& value) {
    if (value.isDate() || value.isData()) return true;
    if (const auto* elements = value.asArray()) {
        for (const Value& element : *elements) {
            if (holdsDateOrData(element)) return true;
        }
    }
    if (const auto* members = value.asDictionary()) {
        for (const auto& [key, member] : *members) {
            if (holdsDateOrData(member)) return true;
        }
    }
    return false;
}

// A comma opens and a semicolon closes: ",a;" passes, but "a;" fails because open drops to -1. Any
// other character must be a letter, a digit or one of - _ . % + =, so string content can never
// produce a separator.
void requireShape(const std::string& text) {
    long open = 0;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '%' ||
                           c == '+' || c == '=';
        if (c == ',') ++open;
        if (c == ';') require(--open >= 0);
        require(plain || c == ',' || c == ';');
    }
    require(open == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const Value value = buildValue(input, 0);
    // Success requires a value free of dates and data, and a throw must be exactly
    // UnsupportedObjectException on a value that holds one; any other exception escapes and counts
    // as a crash.
    try {
        const std::string text = ulvo::Spring::sf(value);
        require(!holdsDateOrData(value));
        requireShape(text);
    } catch (const ulvo::KMSException& e) {
        require(e.name() == "UnsupportedObjectException" && holdsDateOrData(value));
    }
    // transmission runs on every value with an empty stack, and its result is discarded, so only
    // the absence of a crash is checked.
    std::vector<std::string> stack;
    (void)ulvo::Spring::transmission(value, stack);
    return 0;
}
