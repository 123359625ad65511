/*
 * Persists a buffer of entries as an append-only journal file: a magic prefix followed by
 * checksummed Push, Pop and Clear records. Reading replays the records in order through apply to
 * rebuild the entries, skipping damaged spans and counting how much was lost. Each change goes
 * through commit, which either appends one record and applies it to the in-memory deque, or
 * rewrites the whole file as a snapshot when appending is not possible. Once the bytes appended
 * since the last snapshot exceed the larger of the slack and the snapshot's size, the file is
 * compacted by another rewrite.
 */
#include "spring/KMSBufferJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/Files.h"
#include "platform/Log.h"
#include "spring/KMSException.h"

namespace ulvo {

namespace {

// Every record header opens with these two fixed bytes, and recovery after damage looks for
// records that start with them.
constexpr std::uint8_t kMarker0 = 0xC1;
constexpr std::uint8_t kMarker1 = 0xF5;
// A header that claims a payload above 64 MiB (64 << 20 bytes) is treated as damage.
constexpr std::uint32_t kMaxPayload = 64u << 20;
// This is a bit in a Push payload's first byte; the other bits are written as zero and ignored
// when read.
constexpr std::uint8_t kReplacedTailFlag = 0x01;

// CRC-32 (IEEE 802.3, reflected), table driven.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

// An empty input gives zero, because the start value is inverted back at the end.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c = kCrcTable[(c ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// Little-endian integers.
template <typename Unsigned>
void put(std::string& out, Unsigned v) {
    // Byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}
void putU32(std::string& out, std::uint32_t v) {
    put(out, v);
}
void putU64(std::string& out, std::uint64_t v) {
    put(out, v);
}
void putBytes(std::string& out, std::string_view bytes) {
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

// Bounds-checked reads over untrusted bytes.
class Reader {
  public:
    // Each read either consumes exactly what it returns or returns nothing when too few bytes
    // remain. The one exception is bytes(), which may consume its length prefix before failing.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return pos_ == bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    std::optional<std::uint8_t> u8() {
        if (remaining() < 1) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    std::optional<std::uint32_t> u32() { return little<std::uint32_t>(); }
    std::optional<std::uint64_t> u64() { return little<std::uint64_t>(); }
    std::optional<std::string_view> bytes() {
        const auto length = u32();
        if (!length || *length > remaining()) return std::nullopt;
        const auto view = bytes_.substr(pos_, *length);
        pos_ += *length;
        return view;
    }

  private:
    template <typename Unsigned>
    std::optional<Unsigned> little() {
        if (remaining() < sizeof(Unsigned)) return std::nullopt;
        Unsigned v = 0;
        for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
            v |= Unsigned{static_cast<std::uint8_t>(bytes_[pos_++])} << (8 * i);
        }
        return v;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Writes a one-byte tag for each value, followed by its fields. Integers are written as their
// 64-bit two's-complement pattern, and reals and dates as the raw bits of the double, so decoding
// restores them exactly. Returns false once nesting passes kMaxDepth, leaving any partial output
// in out.
bool encodeValue(const Value& value, std::string& out, int depth) {
    if (depth > KMSBufferJournal::kMaxDepth) return false;
    switch (value.kind()) {
        case Value::Kind::None:
            out += 'n';
            return true;
        case Value::Kind::Null:
            out += 'z';
            return true;
        case Value::Kind::Boolean:
            out += *value.asBoolean() ? 'T' : 'F';
            return true;
        case Value::Kind::Integer:
            out += 'i';
            putU64(out, static_cast<std::uint64_t>(*value.asInteger()));
            return true;
        case Value::Kind::Real:
            out += 'r';
            putU64(out, std::bit_cast<std::uint64_t>(*value.asReal()));
            return true;
        case Value::Kind::Date:
            out += 'd';
            putU64(out, std::bit_cast<std::uint64_t>(value.asDate()->secondsSince1970));
            return true;
        case Value::Kind::String:
            out += 's';
            putBytes(out, *value.asString());
            return true;
        case Value::Kind::Data: {
            const auto& data = *value.asData();
            out += 'b';
            putBytes(out,
                     std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            return true;
        }
        case Value::Kind::Array:
            out += 'a';
            putU32(out, static_cast<std::uint32_t>(value.asArray()->size()));
            for (const Value& element : *value.asArray()) {
                if (!encodeValue(element, out, depth + 1)) return false;
            }
            return true;
        case Value::Kind::Dictionary:
            out += 'm';
            putU32(out, static_cast<std::uint32_t>(value.asDictionary()->size()));
            // Keys carry no tag: each one is a length-prefixed string followed by the encoding of
            // its value.
            for (const auto& [key, member] : *value.asDictionary()) {
                putBytes(out, key);
                if (!encodeValue(member, out, depth + 1)) return false;
            }
            return true;
    }
    return false;
}

// Reverses encodeValue. An unknown tag, a short read or too deep nesting yields nothing, and the
// caller then drops the whole record.
std::optional<Value> decodeValue(Reader& in, int depth) {
    if (depth > KMSBufferJournal::kMaxDepth) return std::nullopt;
    const auto tag = in.u8();
    if (!tag) return std::nullopt;
    switch (*tag) {
        case 'n':
            return Value();
        case 'z':
            return Value::null();
        case 'T':
            return Value(true);
        case 'F':
            return Value(false);
        case 'i': {
            const auto v = in.u64();
            if (!v) return std::nullopt;
            return Value(static_cast<long long>(*v));
        }
        case 'r':
        case 'd': {
            const auto v = in.u64();
            if (!v) return std::nullopt;
            const double d = std::bit_cast<double>(*v);
            return *tag == 'r' ? Value(d) : Value(Date{d});
        }
        case 's': {
            const auto text = in.bytes();
            if (!text) return std::nullopt;
            return Value(std::string(*text));
        }
        case 'b': {
            const auto bytes = in.bytes();
            if (!bytes) return std::nullopt;
            return Value(Data(bytes->begin(), bytes->end()));
        }
        case 'a': {
            const auto count = in.u32();
            // Every element takes at least one byte: a count beyond the rest
            // is damage, not a reason to reserve memory.
            if (!count || *count > in.remaining()) return std::nullopt;
            Array elements;
            elements.reserve(*count);
            for (std::uint32_t i = 0; i < *count; ++i) {
                auto element = decodeValue(in, depth + 1);
                if (!element) return std::nullopt;
                elements.push_back(std::move(*element));
            }
            return Value(std::move(elements));
        }
        case 'm': {
            const auto count = in.u32();
            // This is the same guard as for arrays: the count may claim at most one byte per
            // member.
            if (!count || *count > in.remaining()) return std::nullopt;
            Dictionary members;
            for (std::uint32_t i = 0; i < *count; ++i) {
                const auto key = in.bytes();
                if (!key) return std::nullopt;
                auto member = decodeValue(in, depth + 1);
                if (!member) return std::nullopt;
                // If a key appears twice, the later value is kept.
                members.insert_or_assign(std::string(*key), std::move(*member));
            }
            return Value(std::move(members));
        }
        default:
            return std::nullopt;
    }
}

// Builds a 16-byte header, then appends the payload. The header holds two markers, the type, a
// zero byte, the payload length, the payload CRC, and a CRC over the first 12 bytes.
std::string recordBytes(KMSBufferJournal::Record::Type type, std::string_view payload) {
    std::string out;
    out.reserve(KMSBufferJournal::kRecordHeaderSize + payload.size());
    out += static_cast<char>(kMarker0);
    out += static_cast<char>(kMarker1);
    out += static_cast<char>(type);
    out += '\0';
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    putU32(out, crc32(payload));
    // At this point out holds exactly the first 12 header bytes, which recordAt checks against
    // this value.
    putU32(out, crc32(out));
    out.append(payload);
    return out;
}

// Pop and Clear must have an empty payload. Push needs flags, kept, a create time, one value and
// nothing after it. Any other type byte is rejected.
std::optional<KMSBufferJournal::Record> decodePayload(std::uint8_t type, std::string_view payload) {
    using Type = KMSBufferJournal::Record::Type;
    KMSBufferJournal::Record record;
    Reader in(payload);
    switch (type) {
        case static_cast<std::uint8_t>(Type::Pop):
        case static_cast<std::uint8_t>(Type::Clear):
            if (!in.atEnd()) return std::nullopt;
            record.type = static_cast<Type>(type);
            return record;
        case static_cast<std::uint8_t>(Type::Push): {
            const auto flags = in.u8();
            const auto kept = in.u32();
            const auto createTime = in.u32();
            if (!flags || !kept || !createTime) return std::nullopt;
            auto value = decodeValue(in, 0);
            if (!value || value->isAbsent() || !in.atEnd()) return std::nullopt;
            record.type = Type::Push;
            record.replacedTail = (*flags & kReplacedTailFlag) != 0;
            record.kept = *kept;
            record.entry = std::make_shared<const KMSBufferObject>(
                std::move(*value), static_cast<std::int32_t>(*createTime));
            return record;
        }
        default:
            return std::nullopt;
    }
}

// The record starting at `offset`, if an intact one does, and its length.
// `framed` tells whether at least the header was intact.
struct Framed {
    std::optional<KMSBufferJournal::Record> record;
    std::size_t length = 0;
    bool framed = false;
};

// Checks run in this order: room for a header, both markers, the header CRC and length limit, a
// complete payload, and the payload CRC. Only after all of them pass is the record framed and its
// payload decoded.
Framed recordAt(std::string_view bytes, std::size_t offset) {
    Framed result;
    if (bytes.size() - offset < KMSBufferJournal::kRecordHeaderSize) return result;
    const auto header = bytes.substr(offset, KMSBufferJournal::kRecordHeaderSize);
    if (static_cast<std::uint8_t>(header[0]) != kMarker0 ||
        static_cast<std::uint8_t>(header[1]) != kMarker1) {
        return result;
    }
    Reader in(header.substr(4));
    // These reads cannot fail, because the full-length header leaves 12 bytes after its first 4.
    const std::uint32_t length = *in.u32();
    const std::uint32_t payloadCrc = *in.u32();
    const std::uint32_t headerCrc = *in.u32();
    if (headerCrc != crc32(header.substr(0, 12)) || length > kMaxPayload) return result;
    const std::size_t available = bytes.size() - offset - KMSBufferJournal::kRecordHeaderSize;
    if (length > available) return result;  // torn: the rest never reached the file
    const auto payload = bytes.substr(offset + KMSBufferJournal::kRecordHeaderSize, length);
    if (crc32(payload) != payloadCrc) return result;
    result.framed = true;
    result.length = KMSBufferJournal::kRecordHeaderSize + length;
    // A framed record whose payload fails to decode leaves record empty, and parse then skips
    // exactly its length.
    result.record = decodePayload(static_cast<std::uint8_t>(header[2]), payload);
    return result;
}

}  // namespace

// Holds the replay rule shared by reading and committing. For Push, kept is how many entries may
// remain before the new one is appended. With [a,b,c], kept 2 and replacedTail unset, a is dropped
// and the result is [b,c,d]. With replacedTail set, c goes first, giving [a,b,d]. Pop on an empty
// deque does nothing.
void KMSBufferJournal::apply(const Record& record, std::deque<KMSBufferEntry>& entries) {
    switch (record.type) {
        case Record::Type::Push:
            if (record.replacedTail && !entries.empty()) entries.pop_back();
            while (entries.size() > record.kept)
                entries.pop_front();
            entries.push_back(record.entry);
            return;
        case Record::Type::Pop:
            if (!entries.empty()) entries.pop_front();
            return;
        case Record::Type::Clear:
            entries.clear();
            return;
    }
}

// Returns nothing only when the magic prefix is missing; otherwise damage is counted rather than
// failing the parse.
std::optional<KMSBufferJournal::Contents> KMSBufferJournal::parse(std::string_view bytes) {
    if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    Contents contents;
    contents.exists = true;
    contents.fileSize = bytes.size();
    std::size_t offset = kMagic.size();
    while (offset < bytes.size()) {
        const Framed framed = recordAt(bytes, offset);
        if (framed.record) {
            contents.recordOffsets.push_back(offset);
            apply(*framed.record, contents.entries);
            offset += framed.length;
            continue;
        }
        // Damage: skip a well-framed record we cannot use as a whole, else
        // look byte by byte for the next intact record.
        const std::size_t start = offset;
        // Example: after the magic come an intact record, 5 stray bytes and another intact record.
        // At the first stray byte nothing is framed, so one byte is skipped and the scan walks on
        // to the next record. The result is damagedBytes 5 and damagedSpans 1.
        offset += framed.framed ? framed.length : 1;
        // The scan stops at the first offset where a full record passes both checksums, even if
        // its payload later fails to decode.
        while (offset < bytes.size() && !recordAt(bytes, offset).framed)
            ++offset;
        contents.damagedBytes += offset - start;
        ++contents.damagedSpans;
    }
    return contents;
}

KMSBufferJournal::Contents KMSBufferJournal::read(const std::filesystem::path& file) {
    std::error_code ec;
    // A missing file gives empty contents. If the existence check itself errors, the code goes on
    // to read the file anyway.
    if (!std::filesystem::exists(file, ec) && !ec) return Contents{};
    const auto bytes = files::read(file);
    if (!bytes.hasValue()) {
        throw KMSException(kmserror::kInvalidBufferFile,
                           "cannot read buffer file: " + bytes.error().message);
    }
    auto contents = parse(bytes.value());
    if (!contents) {
        throw KMSException(kmserror::kInvalidBufferFile, "not a buffer file: " + file.string());
    }
    // Damage does not fail the read: the surviving records are returned, and reopen then marks the
    // file for a full rewrite.
    if (!contents->isIntact()) {
        Log::format(
            "(spring) RingBuffer: warning: {}: dropped {} damaged bytes in {} place(s), "
            "kept {} records",
            file.string(), contents->damagedBytes, contents->damagedSpans,
            contents->recordOffsets.size());
    }
    return std::move(*contents);
}

// Pop and Clear have an empty payload. A Push that is nested too deeply throws here, before
// anything reaches the file.
std::string KMSBufferJournal::encodeRecord(const Record& record) {
    std::string payload;
    if (record.type == Record::Type::Push) {
        payload += static_cast<char>(record.replacedTail ? kReplacedTailFlag : 0);
        putU32(payload, record.kept);
        putU32(payload, static_cast<std::uint32_t>(record.entry->createTime()));
        if (!encodeValue(record.entry->value(), payload, 0)) {
            throw KMSException(kmserror::kIllegalArgument, "parameter o is nested too deeply");
        }
    }
    return recordBytes(record.type, payload);
}

// Entry i becomes a Push with kept equal to i, so replaying from empty never trims: entry 0 is
// pushed onto 0 entries, entry 1 onto 1, and so on.
std::string KMSBufferJournal::encodeSnapshot(const std::deque<KMSBufferEntry>& entries) {
    std::string out(kMagic);
    std::uint32_t kept = 0;
    for (const auto& entry : entries)
        out += encodeRecord(Record::push(false, kept++, entry));
    return out;
}

KMSBufferJournal::KMSBufferJournal(std::filesystem::path file, const Contents& opened)
    : file_(std::move(file)) {
    reopen(opened);
}

KMSBufferJournal::~KMSBufferJournal() {
    closeDescriptor();
}

// Drops any open descriptor and takes the file's state from a fresh read. A missing or damaged
// file makes the next commit write a full snapshot instead of appending.
void KMSBufferJournal::reopen(const Contents& opened) {
    closeDescriptor();
    fileBytes_ = opened.fileSize;
    mustRewrite_ = !opened.exists || !opened.isIntact();
    // Slack left by earlier runs counts: a long journal with few live
    // entries is compacted soon.
    compactedBytes_ = std::min(opened.fileSize, encodeSnapshot(opened.entries).size());
}

void KMSBufferJournal::closeDescriptor() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Appending is allowed only while the file still matches what this object last read or wrote. The
// file is opened without creation, so a missing file also leads to a rewrite.
bool KMSBufferJournal::openForAppend() {
    if (mustRewrite_) return false;
    if (fd_ >= 0) return true;
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) return false;
    // Someone else changed the file since it was read: start it over.
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || static_cast<std::size_t>(info.st_size) != fileBytes_) {
        closeDescriptor();
        mustRewrite_ = true;
        return false;
    }
    return true;
}

// Writes all the bytes, retrying after EINTR and after short writes. With syncEveryChange_ set, it
// flushes the data before counting it. On failure it truncates the file back to fileBytes_, the
// last known good length, and throws, so commit does not apply the change.
void KMSBufferJournal::appendBytes(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    bool ok = written == bytes.size();
    int code = ok ? 0 : (errno != 0 ? errno : EIO);
    if (ok && syncEveryChange_ && ::fdatasync(fd_) != 0) {
        ok = false;
        code = errno;
    }
    if (ok) {
        fileBytes_ += bytes.size();
        return;
    }
    // Cut the half-written record off; when even that fails the file is
    // rewritten whole at the next change.
    if (::ftruncate(fd_, static_cast<off_t>(fileBytes_)) != 0) {
        closeDescriptor();
        mustRewrite_ = true;
    }
    throw KMSException(kmserror::kIO,
                       "cannot write buffer file " + file_.string() + ": " + std::strerror(code));
}

// Both paths keep memory in step with disk. Appending writes before it applies, and rewriting
// applies to a copy that replaces entries only after the snapshot is written, so a throw leaves
// entries as they were.
void KMSBufferJournal::commit(const Record& record, std::deque<KMSBufferEntry>& entries) {
    const std::string bytes = encodeRecord(record);
    if (!openForAppend()) {
        auto next = entries;
        apply(record, next);
        rewrite(next);
        entries.swap(next);
        return;
    }
    appendBytes(bytes);
    apply(record, entries);
    // Growth counts the bytes appended since the last snapshot. Example: after a 10000-byte
    // snapshot, with compactionSlack_ below 10000, the file is rewritten once it reaches 20001
    // bytes, so it roughly doubles before compaction.
    const std::size_t growth = fileBytes_ - std::min(fileBytes_, compactedBytes_);
    if (growth > std::max(compactionSlack_, compactedBytes_)) {
        try {
            rewrite(entries);
        } catch (const KMSException& e) {
            // The change itself is on disk; the journal just stays long.
            Log::format("(spring) RingBuffer: warning: compaction failed: {}", e.reason());
        }
    }
}

// Writes a snapshot of entries atomically and resets every size to it. The descriptor is closed so
// the next append reopens the file by path and checks its size again.
void KMSBufferJournal::rewrite(const std::deque<KMSBufferEntry>& entries) {
    const std::string snapshot = encodeSnapshot(entries);
    if (const Status written = files::writeAtomically(file_, snapshot); !written.ok()) {
        throw KMSException(kmserror::kIO, "cannot write buffer file: " + written.error().message);
    }
    closeDescriptor();
    fileBytes_ = snapshot.size();
    compactedBytes_ = snapshot.size();
    mustRewrite_ = false;
}

}  // namespace ulvo
