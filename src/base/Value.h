// The configuration value tree: the value kinds of property lists and JSON.
//
// A Value is immutable and cheap to copy: scalars are held inline, strings,
// data, lists and dictionaries behind a shared pointer to const storage, so
// copying a whole tree costs one reference count. A default-constructed
// Value is *absent* (kind None), which stays distinct from an explicit null.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ulvo {

class Value;

// Dictionaries keep their keys sorted; lookups take a string_view.
using Dictionary = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;
using Data = std::vector<std::uint8_t>;

// A point in time as seconds since 1970-01-01T00:00:00Z (fractions allowed).
struct Date {
    double secondsSince1970 = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};

// What a Value holds (Value::Kind), each kind named after its type. gcc's
// -Wshadow counts the enumerators Data, Array and Dictionary as hiding the
// aliases of those names, which they cannot: they are only reached as
// Kind::Data.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class ValueKind { None, Null, Boolean, Integer, Real, String, Date, Data, Array, Dictionary };
#pragma GCC diagnostic pop

class Value {
  public:
    using Kind = ValueKind;

    Value() = default;
    Value(Null) : storage_(Null{}) {}
    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(std::int64_t{i}) {}
    Value(long i) : storage_(std::int64_t{i}) {}
    Value(long long i) : storage_(std::int64_t{i}) {}
    Value(unsigned u) : storage_(std::int64_t{u}) {}
    Value(double d) : storage_(d) {}
    Value(const char* s) : Value(std::string(s)) {}
    Value(std::string_view s) : Value(std::string(s)) {}
    Value(std::string s) : storage_(std::make_shared<const std::string>(std::move(s))) {}
    Value(ulvo::Date d) : storage_(d) {}
    Value(ulvo::Data d) : storage_(std::make_shared<const ulvo::Data>(std::move(d))) {}
    Value(ulvo::Array a) : storage_(std::make_shared<const ulvo::Array>(std::move(a))) {}
    Value(ulvo::Dictionary d) : storage_(std::make_shared<const ulvo::Dictionary>(std::move(d))) {}

    static Value null() { return Value(Null{}); }
    // Builds a dictionary from key/value pairs: Value::dict({{"a", 1}, {"b", "x"}}).
    static Value dict(std::initializer_list<std::pair<const std::string, Value>> entries) {
        return Value(ulvo::Dictionary(entries));
    }
    static Value list(std::initializer_list<Value> elements) {
        return Value(ulvo::Array(elements));
    }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isAbsent() const { return kind() == Kind::None; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    // A number in the platform's sense: integer, floating point or boolean.
    bool isNumber() const { return isBoolean() || isInteger() || isReal(); }
    bool isString() const { return kind() == Kind::String; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isData() const { return kind() == Kind::Data; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Typed reads: nullptr / std::nullopt when the value is of another kind.
    std::optional<bool> asBoolean() const;
    std::optional<std::int64_t> asInteger() const;  // integers and booleans
    std::optional<double> asReal() const;           // any number
    const std::string* asString() const;
    std::optional<ulvo::Date> asDate() const;
    const ulvo::Data* asData() const;
    const ulvo::Array* asArray() const;
    const ulvo::Dictionary* asDictionary() const;

    // The string, or `fallback` when this is not a string.
    std::string stringOr(std::string_view fallback) const;

    // Dictionary member; absent when missing or when this is not a dictionary.
    Value operator[](std::string_view key) const;
    // List element; absent when out of range or when this is not a list.
    Value operator[](std::size_t index) const;

    // Number of list elements or dictionary entries; 0 for everything else.
    std::size_t size() const;

    // Readable multi-line text form, in the style of the platform's
    // description of collections (keys sorted, strings quoted when needed).
    std::string description() const;

    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

    // True when both hold the same shared storage (or equal scalars); cheap.
    bool isSameStorage(const Value& other) const;

  private:
    using Storage =
        std::variant<std::monostate, Null, bool, std::int64_t, double,
                     std::shared_ptr<const std::string>, ulvo::Date,
                     std::shared_ptr<const ulvo::Data>, std::shared_ptr<const ulvo::Array>,
                     std::shared_ptr<const ulvo::Dictionary>>;
    Storage storage_;
};

// The description, for test failure messages and logs.
std::ostream& operator<<(std::ostream& out, const Value& value);

// Name of a kind, for error messages ("dictionary", "string", ...).
std::string_view kindName(Value::Kind kind);

}  // namespace ulvo
