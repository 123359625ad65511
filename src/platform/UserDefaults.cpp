/*
 * Loads a property-list dictionary at construction, keeps stored and registered values in memory
 * under mutex_, and writes the stored dictionary back through writer_ when something changed.
 * Reads check stored values before registered ones. setObject and removeObjectForKey mark the
 * store dirty. writeIfChanged takes a snapshot under mutex_ while holding writeOrder_ for the
 * whole write, so snapshots reach the file in order. A kept unreadable file makes every write
 * fail.
 */
#include "platform/UserDefaults.h"

#include <cmath>

#include "base/BoolValue.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

// Rejects a None or Null value anywhere inside arrays or dictionaries; nesting deeper than 512
// levels is also rejected, which bounds the recursion.
bool hasPropertyListForm(const Value& value, int depth = 0) {
    if (depth > 512) return false;
    switch (value.kind()) {
        case Value::Kind::None:
        case Value::Kind::Null:
            return false;
        case Value::Kind::Array:
            for (const Value& element : *value.asArray()) {
                if (!hasPropertyListForm(element, depth + 1)) return false;
            }
            return true;
        case Value::Kind::Dictionary:
            for (const auto& [key, member] : *value.asDictionary()) {
                if (!hasPropertyListForm(member, depth + 1)) return false;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file, Unreadable unreadable)
    : file_(std::move(file)), writer_(file_) {
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, leaves the store empty with no
    // error recorded.
    if (!std::filesystem::exists(file_, ec)) return;
    const auto bytes = files::read(file_);
    std::optional<Error> failure;
    if (!bytes.hasValue()) {
        failure = bytes.error();
    } else {
        const auto decoded = plist::decode(bytes.value());
        if (decoded.hasValue() && decoded.value().isDictionary()) {
            stored_ = *decoded.value().asDictionary();
            return;
        }
        // A decode that succeeds but has a non-dictionary root becomes a plist-domain error, so
        // both kinds of failure are handled the same way below.
        failure = decoded.hasValue()
                      ? Error{errordomain::kPlist, 0, "the property list is not a dictionary"}
                      : decoded.error();
    }
    if (unreadable == Unreadable::Keep) {
        unreadableError_ = failure;
        return;
    }
    // The store stays empty either way; the log names the new place, or says the move failed.
    const auto aside = files::moveAside(file_);
    Log::format(
        "UserDefaults: warning: {} is not a readable property list; moved to {}, "
        "starting empty",
        file_.string(), aside ? aside->string() : std::string("(could not move)"));
}

UserDefaults::~UserDefaults() {
    flush();
}

Value UserDefaults::objectForKey(std::string_view key) const {
    const MutexLock lock(mutex_);
    if (const auto it = stored_.find(key); it != stored_.end()) return it->second;
    if (const auto it = registered_.find(key); it != registered_.end()) return it->second;
    return {};
}

void UserDefaults::setObject(const Value& value, std::string_view key) {
    if (value.isAbsent()) {
        removeObjectForKey(key);
        return;
    }
    if (!hasPropertyListForm(value)) {
        Log::format("UserDefaults: refusing value for key {}: it has no property-list form", key);
        return;
    }
    const MutexLock lock(mutex_);
    stored_.insert_or_assign(std::string(key), value);
    dirty_ = true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    const MutexLock lock(mutex_);
    if (const auto it = stored_.find(key); it != stored_.end()) {
        stored_.erase(it);
        dirty_ = true;
    }
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    const MutexLock lock(mutex_);
    for (const auto& [key, value] : defaults)
        registered_.insert_or_assign(key, value);
}

void UserDefaults::synchronize() {
    writeIfChanged();
}

bool UserDefaults::flush() {
    const bool written = writeIfChanged();
    // writer_.flush() is called even when the write failed; the result is true only if both
    // succeeded.
    return writer_.flush() && written;
}

bool UserDefaults::writeIfChanged() {
    const MutexLock order(writeOrder_);
    Dictionary snapshot;
    {
        const MutexLock lock(mutex_);
        // Clearing dirty_ before writing lets a change made during the write set it again, so that
        // change goes out with a later call instead of being lost.
        if (!dirty_) return true;
        dirty_ = false;
        snapshot = stored_;
    }
    if (write(snapshot)) return true;
    // Setting dirty_ back keeps the same values pending, so a later call retries them even if
    // nothing else changes.
    const MutexLock lock(mutex_);
    dirty_ = true;  // the next synchronize() tries again
    return false;
}

bool UserDefaults::write(const Dictionary& values) {
    // A file kept as unreadable is never replaced, so every write fails here and dirty_ stays set.
    if (unreadableError_) {
        Log::format("UserDefaults: not replacing {}: it could not be read ({})", file_.string(),
                    unreadableError_->message);
        return false;
    }
    const auto encoded = plist::encode(Value(values), plist::Format::Xml);
    if (!encoded.hasValue()) {
        Log::format("UserDefaults: cannot encode {}: {}", file_.string(), encoded.error().message);
        return false;
    }
    if (const Status written = writer_.write(encoded.value()); !written.ok()) {
        Log::format("UserDefaults: cannot write {}: {}", file_.string(), written.error().message);
        return false;
    }
    return true;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    const Value value = objectForKey(key);
    if (const std::string* s = value.asString()) return *s;
    // An integer becomes its decimal text, for example 42 gives "42"; other kinds give nullopt.
    if (value.isInteger()) return std::to_string(*value.asInteger());
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    return boolValue(objectForKey(key));
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    const Value value = objectForKey(key);
    // A finite real is truncated toward zero (2.9 gives 2); a non-real is read as an integer
    // directly, so it is not rounded through double. NaN and infinity end as 0, and atoll turns
    // "12abc" into 12.
    if (const auto d = value.asReal(); d && std::isfinite(*d)) {
        return value.isReal() ? static_cast<std::int64_t>(*d) : *value.asInteger();
    }
    if (const std::string* s = value.asString()) return std::atoll(s->c_str());
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    const Value value = objectForKey(key);
    if (const auto d = value.asReal()) return *d;
    if (const std::string* s = value.asString()) return std::atof(s->c_str());
    return 0;
}

Dictionary UserDefaults::storedValues() const {
    const MutexLock lock(mutex_);
    return stored_;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    const MutexLock lock(mutex_);
    // Registered defaults go in first and stored values overwrite them key by key, which matches
    // the order objectForKey uses.
    Dictionary all = registered_;
    for (const auto& [key, value] : stored_)
        all.insert_or_assign(key, value);
    return all;
}

}  // namespace ulvo
