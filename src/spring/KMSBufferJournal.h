// The ring buffer's file: an append-only journal of checksummed records.
//
// Format (all integers little-endian):
//   file    = magic "KMSJRNL" 0x01, then records
//   record  = header (16 bytes), payload
//   header  = marker 0xC1 0xF5 (bytes that never occur in UTF-8 text),
//             type (u8: 'P' push, 'O' pop head, 'C' clear), 0 (u8),
//             payload length (u32), CRC-32 of the payload (u32),
//             CRC-32 of the 12 header bytes before it (u32)
//   push    = flags (u8, bit 0: the newest entry was replaced), kept (u32:
//             entries left of the old list once the replaced newest entry and
//             the overwritten oldest entries are gone), createTime (i32), value
//   value   = tag (u8) then: 'z' null | 'n' absent | 'T' true | 'F' false |
//             'i' i64 | 'r' f64 | 'd' date f64 | 's' string, 'b' data (u32
//             length, bytes) | 'a' list (u32 count, values) | 'm' dictionary
//             (u32 count, then u32 key length, key bytes, value per member)
//
// Replaying the records in order rebuilds the list; a push record says how
// many of the old entries survive, so a lost earlier record never makes a
// later push drop more entries than it did when written.
//
// Reading never changes the file. A record that is torn (the process died
// while writing it) or damaged fails its checksums and is skipped: the
// reader looks for the next intact record header and goes on, so no more
// than the damaged records are lost. The writer rewrites such a file whole
// before its next change.
//
// Durability (fsync policy): every change is one write(2) of one record,
// complete before the change returns, so it survives the process being
// killed at any point. Appends are not fsync'ed by default (a power loss may
// lose the last changes the kernel had not written back, never the file's
// consistency); setSyncEveryChange(true) adds an fdatasync per change.
// Compaction (the whole list written to a new file that replaces the old
// one) is always synced: the new file and its folder are fsync'ed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spring/KMSBufferObject.h"

namespace ulvo {

class KMSBufferJournal {
  public:
    static constexpr std::string_view kMagic{"KMSJRNL\x01", 8};
    static constexpr std::size_t kRecordHeaderSize = 16;
    // Values nested deeper than this are refused on write and on read.
    static constexpr int kMaxDepth = 200;
    // Journal growth past the last compacted size that triggers compaction.
    static constexpr std::size_t kDefaultCompactionSlack = std::size_t{1} << 20;

    struct Record {
        enum class Type : std::uint8_t { Push = 'P', Pop = 'O', Clear = 'C' };
        Type type = Type::Clear;
        bool replacedTail = false;  // push: the newest entry was replaced
        std::uint32_t kept = 0;     // push: entries of the old list that stay
        KMSBufferEntry entry;       // push: the entry appended

        static Record push(bool replacedTail, std::uint32_t kept, KMSBufferEntry entry) {
            return {Type::Push, replacedTail, kept, std::move(entry)};
        }
        static Record pop() { return {Type::Pop, false, 0, nullptr}; }
        static Record clear() { return {Type::Clear, false, 0, nullptr}; }
    };

    // What a file holds, as read.
    struct Contents {
        std::deque<KMSBufferEntry> entries;  // oldest first
        std::size_t fileSize = 0;
        std::size_t damagedBytes = 0;  // bytes skipped as torn or damaged
        std::size_t damagedSpans = 0;
        std::vector<std::size_t> recordOffsets;  // where each applied record starts
        bool exists = false;
        bool isIntact() const { return damagedBytes == 0; }
    };

    // The list after one record, the same for a live change and a replay.
    static void apply(const Record& record, std::deque<KMSBufferEntry>& entries);

    // Reads journal bytes; nullopt when they do not start with the magic.
    static std::optional<Contents> parse(std::string_view bytes);
    // Reads the file (a missing file is an empty list). Logs a warning when
    // damaged records were dropped. Raises InvalidBufferFileException when
    // the file cannot be read or is not a buffer file.
    static Contents read(const std::filesystem::path& file);

    // Raises IllegalArgumentException for a value nested too deeply.
    static std::string encodeRecord(const Record& record);
    // A whole file holding `entries` as push records.
    static std::string encodeSnapshot(const std::deque<KMSBufferEntry>& entries);

    // A writer over a file just read into `opened`.
    KMSBufferJournal(std::filesystem::path file, const Contents& opened);
    ~KMSBufferJournal();
    KMSBufferJournal(const KMSBufferJournal&) = delete;
    KMSBufferJournal& operator=(const KMSBufferJournal&) = delete;

    // Writes the record, then applies it to `entries` (the list the file
    // holds). Raises IOException, with `entries` unchanged, when the change
    // could not be written; IllegalArgumentException for a value too deep.
    void commit(const Record& record, std::deque<KMSBufferEntry>& entries);
    // Replaces the file by a compact one holding `entries`. Raises IOException.
    void rewrite(const std::deque<KMSBufferEntry>& entries);
    // Starts over from a fresh read of the file.
    void reopen(const Contents& opened);

    void setSyncEveryChange(bool sync) { syncEveryChange_ = sync; }
    void setCompactionSlack(std::size_t bytes) { compactionSlack_ = bytes; }
    std::size_t fileSize() const { return fileBytes_; }

  private:
    bool openForAppend();
    void appendBytes(std::string_view bytes);
    void closeDescriptor();

    const std::filesystem::path file_;
    int fd_ = -1;
    std::size_t fileBytes_ = 0;       // bytes known good on disk
    std::size_t compactedBytes_ = 0;  // size right after the last compaction
    bool mustRewrite_ = true;         // missing, damaged or half-written file
    bool syncEveryChange_ = false;
    std::size_t compactionSlack_ = kDefaultCompactionSlack;
};

}  // namespace ulvo
