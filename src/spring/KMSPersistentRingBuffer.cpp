/*
 * Keeps a capacity-bounded list of shared entries in memory, mirrored by a KMSBufferJournal file
 * that the constructor reads and every change goes through. Each mutating method takes mutex_,
 * builds one journal record and calls commit, which writes the record before applying it to
 * buffer_, so a failed write leaves the list as it was. The comparator decides whether a push
 * replaces the newest entry and whether a guarded pop matches the head. writeBuffer compacts the
 * file, and readBuffer replaces the in-memory list with a fresh read.
 */
#include "spring/KMSPersistentRingBuffer.h"

#include <algorithm>

#include "platform/Log.h"
#include "spring/KMSException.h"

namespace ulvo {

namespace {

// Build with -DULVO_SPRING_BUFFER_DEBUG to trace every buffer operation.
#ifdef ULVO_SPRING_BUFFER_DEBUG
constexpr bool kDebugLogging = true;
#else
constexpr bool kDebugLogging = false;
#endif

// With the flag off the body compiles away, but the arguments are still evaluated at the call
// site, so calls such as entry->description() still run.
template <typename... Args>
void debugLog(fmt::format_string<Args...> pattern, Args&&... args) {
    if constexpr (kDebugLogging) Log::format(pattern, std::forward<Args>(args)...);
}

[[noreturn]] void raiseEmpty() {
    throw KMSException(kmserror::kNoSuchElement, "queue is empty");
}

}  // namespace

// A failure to create the folder is only logged; an InvalidBufferFileException from the read
// propagates out of the constructor.
KMSPersistentRingBuffer::KMSPersistentRingBuffer(std::int32_t size, std::string_view directoryName,
                                                 std::shared_ptr<const KMSComparator> comparator,
                                                 const std::filesystem::path& libraryDirectory)
    : comparator_(std::move(comparator)), size_(size) {
    debugLog("(spring) RingBuffer: initilizing ");
    const auto directory = libraryDirectory / directoryName;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        debugLog("(spring) RingBuffer: could not create directory: {} error={}", directory.string(),
                 ec.message());
    }
    // Plain string concatenation: kBufferFileName is appended directly to the folder text, with no
    // separator added here.
    bufferFile_ = directory.string() + std::string(kBufferFileName);
    debugLog("(spring) RingBuffer: bufferFile = {}", bufferFile_.string());
    // One Contents seeds both the in-memory list and the journal writer, so the two start from the
    // same read; leftover temporary files are removed only after that.
    auto contents = KMSBufferJournal::read(bufferFile_);
    buffer_ = contents.entries;
    journal_ = std::make_unique<KMSBufferJournal>(bufferFile_, contents);
    removeLeftoverTemporaryFiles();
    debugLog("init: read {}", buffer_.size());
}

void KMSPersistentRingBuffer::removeLeftoverTemporaryFiles() const {
    // A process killed while compacting leaves its half-made copy behind.
    const std::string prefix = fmt::format(".{}.tmp-", bufferFile_.filename().string());
    std::error_code ec;
    // Errors from listing or removing go into ec and are ignored, so a leftover that cannot be
    // removed simply stays.
    for (const auto& item : std::filesystem::directory_iterator(bufferFile_.parent_path(), ec)) {
        if (item.path().filename().string().starts_with(prefix)) {
            std::filesystem::remove(item.path(), ec);
        }
    }
}

// Number of entries held, as opposed to getSize, which returns the capacity.
std::int32_t KMSPersistentRingBuffer::size() const {
    const MutexLock lock(mutex_);
    return static_cast<std::int32_t>(buffer_.size());
}

std::int32_t KMSPersistentRingBuffer::getSize() const {
    const MutexLock lock(mutex_);
    return size_;
}

void KMSPersistentRingBuffer::setSize(std::int32_t size) {
    const MutexLock lock(mutex_);
    size_ = size;
}

bool KMSPersistentRingBuffer::push(KMSBufferEntry entry) {
    if (!entry) throw KMSException(kmserror::kIllegalArgument, "parameter o is null");
    const MutexLock lock(mutex_);
    // A repeat of the newest entry replaces it; then the oldest entries are
    // overwritten while more than the capacity would remain.
    const bool replacedTail = isLastLocked(*entry);
    // Worked example: 7 entries, capacity 5, newest repeated gives remaining 6 and kept 5; not
    // repeated gives remaining 7 and kept 5. A negative size_ clamps capacity to 0, so kept is 0.
    const std::size_t remaining = buffer_.size() - (replacedTail ? 1 : 0);
    const std::size_t capacity = static_cast<std::size_t>(std::max(size_, 0));
    const auto kept = static_cast<std::uint32_t>(std::min(remaining, capacity));
    // If commit throws, buffer_ is unchanged and the exception propagates, so true is returned
    // only once the record has been written.
    journal_->commit(KMSBufferJournal::Record::push(replacedTail, kept, entry), buffer_);
    debugLog("append size:{} object: {}", buffer_.size(), entry->description());
    return true;
}

KMSBufferEntry KMSPersistentRingBuffer::peek() const {
    const MutexLock lock(mutex_);
    if (buffer_.empty()) raiseEmpty();
    return buffer_.front();
}

KMSBufferEntry KMSPersistentRingBuffer::pop() {
    return pop(nullptr);
}

// A null entry pops unconditionally; otherwise a head the comparator calls different stays in
// place, and nullptr is returned without writing any record.
KMSBufferEntry KMSPersistentRingBuffer::pop(const KMSBufferEntry& entry) {
    const MutexLock lock(mutex_);
    if (buffer_.empty()) raiseEmpty();
    KMSBufferEntry head = buffer_.front();
    // Without a comparator any given entry matches the head.
    if (entry && comparator_ && comparator_->compare(*head, *entry) != 0) return nullptr;
    journal_->commit(KMSBufferJournal::Record::pop(), buffer_);
    debugLog("drop-first size:{} object: {}", buffer_.size(), head->description());
    return head;
}

bool KMSPersistentRingBuffer::isLast(const KMSBufferEntry& entry) const {
    if (!entry) return false;
    const MutexLock lock(mutex_);
    return isLastLocked(*entry);
}

// Caller must hold mutex_. Without a comparator, or on an empty list, no push ever counts as a
// repeat.
bool KMSPersistentRingBuffer::isLastLocked(const KMSBufferObject& entry) const {
    if (!comparator_ || buffer_.empty()) return false;
    return comparator_->compare(*buffer_.back(), entry) == 0;
}

void KMSPersistentRingBuffer::clear() {
    const MutexLock lock(mutex_);
    journal_->commit(KMSBufferJournal::Record::clear(), buffer_);
}

// Compacts the file to buffer_ as it stands, under the lock so no change can interleave with the
// rewrite.
void KMSPersistentRingBuffer::writeBuffer() {
    const MutexLock lock(mutex_);
    journal_->rewrite(buffer_);
    debugLog("writeBuffer: {} / {} objects written", bufferFile_.string(), buffer_.size());
}

void KMSPersistentRingBuffer::readBuffer() {
    const MutexLock lock(mutex_);
    try {
        // read throws before buffer_ is assigned, so on failure both the list and the journal keep
        // their previous state.
        auto contents = KMSBufferJournal::read(bufferFile_);
        buffer_ = contents.entries;
        journal_->reopen(contents);
    } catch (const KMSException& e) {
        debugLog("readBuffer: EXCEPTION: {}", e.what());
        throw;
    }
    debugLog("(spring) RingBuffer#readBuffer readBuffer: {} objects readed", buffer_.size());
}

// Copies the shared pointers under the lock; the immutable entry objects are shared with the
// buffer rather than duplicated.
std::vector<KMSBufferEntry> KMSPersistentRingBuffer::entries() const {
    const MutexLock lock(mutex_);
    return {buffer_.begin(), buffer_.end()};
}

void KMSPersistentRingBuffer::setSyncEveryChange(bool sync) {
    const MutexLock lock(mutex_);
    journal_->setSyncEveryChange(sync);
}

void KMSPersistentRingBuffer::setCompactionSlack(std::size_t bytes) {
    const MutexLock lock(mutex_);
    journal_->setCompactionSlack(bytes);
}

// Static and lock-free: reads any journal file without touching a buffer instance.
std::vector<KMSBufferEntry> KMSPersistentRingBuffer::readEntries(
    const std::filesystem::path& file) {
    auto contents = KMSBufferJournal::read(file);
    return {contents.entries.begin(), contents.entries.end()};
}

// Dictionary keys are logged at the current level and their values one level deeper; list elements
// go one level deeper with no line of their own; anything else logs its description.
void KMSPersistentRingBuffer::print(const Value& object, long level) {
    if (const auto* members = object.asDictionary()) {
        for (const auto& [key, member] : *members) {
            Log::format("name      ({}) {}", level, key);
            print(member, level + 1);
        }
        return;
    }
    if (const auto* elements = object.asArray()) {
        for (const Value& element : *elements)
            print(element, level + 1);
        return;
    }
    Log::format("object    ({}) {}", level, object.description());
}

void KMSPersistentRingBuffer::print(const KMSBufferObject& object, long level) {
    Log::format("kmsobject ({})", level);
    print(object.value(), level + 1);
}

}  // namespace ulvo
