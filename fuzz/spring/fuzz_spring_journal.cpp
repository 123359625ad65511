// The buffer journal reader over arbitrary bytes: never a crash, and no more
// than the damaged records lost.
//
// Odd first byte: the rest is read as a file (after the magic when bit 1 is
// set); whatever reads back must write out and read again the same.
// Even first byte: a journal is built from the input's operations, some of
// its bytes are damaged, and every record left whole must be read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "spring/KMSBufferJournal.h"

namespace {

using ulvo::KMSBufferEntry;
using ulvo::KMSBufferJournal;
using ulvo::Value;
using Record = KMSBufferJournal::Record;

void require(bool condition) {
    if (!condition) std::abort();
}

// Pairs are compared in order by creation time and value; the four-iterator std::equal also
// returns false when the lengths differ.
bool sameEntries(const std::deque<KMSBufferEntry>& a, const std::deque<KMSBufferEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x->createTime() == y->createTime() && x->value() == y->value();
    });
}

// Prepending the magic lets the fuzzer reach the record reader without having to produce the
// header itself; bytes that parse refuses are skipped, and anything read must survive a snapshot
// round trip intact.
void readArbitraryBytes(FuzzedDataProvider& input, bool withMagic) {
    std::string bytes = withMagic ? std::string(KMSBufferJournal::kMagic) : std::string();
    bytes += input.ConsumeRemainingBytesAsString();
    const auto contents = KMSBufferJournal::parse(bytes);
    if (!contents) return;
    const auto again = KMSBufferJournal::parse(KMSBufferJournal::encodeSnapshot(contents->entries));
    require(again && again->isIntact() && sameEntries(again->entries, contents->entries));
}

// Values without the marker bytes, as the app's events are.
Value smallEvent(FuzzedDataProvider& input) {
    // Keys run from a to d, so repeats are common, and insert_or_assign keeps the last value given
    // for each one.
    ulvo::Dictionary fields;
    const int count = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i) {
        const std::string key(1, static_cast<char>('a' + input.ConsumeIntegralInRange(0, 3)));
        if (input.ConsumeBool()) {
            fields.insert_or_assign(key, Value(input.ConsumeIntegralInRange(-1000, 1000)));
        } else {
            std::string text(input.ConsumeIntegralInRange(0, 8), 'x');
            for (char& c : text)
                c = static_cast<char>('a' + input.ConsumeIntegralInRange(0, 25));
            fields.insert_or_assign(key, Value(std::move(text)));
        }
    }
    return Value(std::move(fields));
}

// Choice 0 pops, 1 clears and 2 to 5 push, so four in six operations are pushes; each record's
// byte range [start, end) after the magic is kept for the damage check.
void damageWrittenJournal(FuzzedDataProvider& input) {
    std::vector<Record> records;
    const int count = input.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < count; ++i) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                records.push_back(Record::pop());
                break;
            case 1:
                records.push_back(Record::clear());
                break;
            default:
                records.push_back(Record::push(
                    input.ConsumeBool(), input.ConsumeIntegralInRange<std::uint32_t>(0, 10),
                    std::make_shared<const ulvo::KMSBufferObject>(
                        smallEvent(input), input.ConsumeIntegral<std::int32_t>())));
        }
    }
    std::string bytes(KMSBufferJournal::kMagic);
    std::vector<std::pair<std::size_t, std::size_t>> extents;
    for (const auto& record : records) {
        const std::size_t start = bytes.size();
        bytes += KMSBufferJournal::encodeRecord(record);
        extents.emplace_back(start, bytes.size());
    }
    // Damage: changed bytes, then perhaps a cut-off end.
    const std::size_t body = bytes.size() - KMSBufferJournal::kMagic.size();
    std::set<std::size_t> damaged;
    // With no records the body is empty and body - 1 would wrap around, so no bytes are changed;
    // XOR with 1 to 255 always alters the byte.
    const int changes = body == 0 ? 0 : input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < changes; ++i) {
        const std::size_t at = KMSBufferJournal::kMagic.size() +
                               input.ConsumeIntegralInRange<std::size_t>(0, body - 1);
        bytes[at] = static_cast<char>(bytes[at] ^ input.ConsumeIntegralInRange(1, 255));
        damaged.insert(at);
    }
    // The cut never reaches into the magic, and every byte from the cut on counts as damaged;
    // because the magic stays intact, parse must succeed.
    if (input.ConsumeBool()) {
        const std::size_t cut = input.ConsumeIntegralInRange<std::size_t>(
            KMSBufferJournal::kMagic.size(), bytes.size());
        for (std::size_t at = cut; at < bytes.size(); ++at)
            damaged.insert(at);
        bytes.resize(cut);
    }

    const auto contents = KMSBufferJournal::parse(bytes);
    require(contents.has_value());
    std::vector<std::size_t> whole;
    std::deque<KMSBufferEntry> expected;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto [start, end] = extents[i];
        // A record is whole when no damaged offset lies in [start, end): with damage at {12} and a
        // record at [10, 15), lower_bound gives 12 and end, so the record is skipped.
        if (damaged.lower_bound(start) != damaged.lower_bound(end)) continue;
        whole.push_back(start);
        KMSBufferJournal::apply(records[i], expected);
    }
    const auto& found = contents->recordOffsets;
    // Every whole record must be found at its offset, and the parser may find more; entries are
    // compared only when it found exactly the whole ones, since an extra record would change them.
    require(std::includes(found.begin(), found.end(), whole.begin(), whole.end()));
    if (found == whole) require(sameEntries(contents->entries, expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzedDataProvider input(data + 1, size - 1);
    // Bit 0 picks the mode, and bit 1 picks whether the magic is prepended.
    if (data[0] & 1) {
        readArbitraryBytes(input, (data[0] & 2) != 0);
    } else {
        damageWrittenJournal(input);
    }
    return 0;
}
