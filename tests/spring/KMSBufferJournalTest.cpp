/*
 * Tests the journal file behind KMSPersistentRingBuffer. A truncated file reads back as the state
 * after its last whole record, and a damaged record or a foreign span costs only the bytes it
 * covers. A writer killed with SIGKILL at a random point leaves the state before or after the
 * change in progress. makeSmallJournal builds reference bytes with encodeRecord and reference
 * states with apply, so parse and reopening are checked against the journal's own replay. The kill
 * test compares against modelStates, which replays the same operations on a plain deque.
 */
#include "spring/KMSBufferJournal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/Log.h"
#include "spring/KMSException.h"
#include "spring/KMSPersistentRingBuffer.h"
#include "spring/SpringTestSupport.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

using test::EntryText;
using test::entryTexts;
using test::numbered;

// A small journal and the list after each of its records.
struct SmallJournal {
    std::string bytes;
    // states has one more element than recordEnds, because states[0] is the empty list before any
    // record.
    std::vector<std::size_t> recordEnds;         // offset after each record
    std::vector<std::vector<EntryText>> states;  // states[i]: after i records
};

SmallJournal makeSmallJournal() {
    using Record = KMSBufferJournal::Record;
    // Seven records mixing pushes, a pop and a clear, so replay covers each record kind.
    const std::vector<Record> records = {
        Record::push(false, 0, numbered(1)), Record::push(false, 1, numbered(2)), Record::pop(),
        Record::push(false, 1, numbered(3)), Record::push(true, 1, numbered(4)),  Record::clear(),
        Record::push(false, 0, numbered(5)),
    };
    // The bytes start with kMagic so that every prefix at least that long is a journal file;
    // states starts with the empty list.
    SmallJournal journal{std::string(KMSBufferJournal::kMagic), {}, {{}}};
    std::deque<KMSBufferEntry> entries;
    for (const auto& record : records) {
        journal.bytes += KMSBufferJournal::encodeRecord(record);
        journal.recordEnds.push_back(journal.bytes.size());
        KMSBufferJournal::apply(record, entries);
        journal.states.push_back(entryTexts(entries));
    }
    return journal;
}

// Plain write, no sync: setting up a file needs no durability.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed and complete when this statement ends.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class KMSBufferJournalTest : public ::testing::Test {
  protected:
    // Capacity 10, folder ".spring" under the temporary library; file() names the journal path
    // this buffer reads.
    std::unique_ptr<KMSPersistentRingBuffer> open() {
        return std::make_unique<KMSPersistentRingBuffer>(
            10, ".spring", std::make_shared<KMSStandardComparator>(), library_.path());
    }
    std::filesystem::path file() const { return library_.path() / ".spring" / ".buffer.ser"; }

    test::TemporaryDirectory library_;
};

TEST_F(KMSBufferJournalTest, ATruncatedFileReadsAsTheStateOfItsLastWholeRecord) {
    const SmallJournal journal = makeSmallJournal();
    // Tries every prefix length, from an empty file to the whole journal.
    for (std::size_t cut = 0; cut <= journal.bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        writeFile(file(), journal.bytes.substr(0, cut));
        // A file shorter than the magic makes opening throw KMSException.
        if (cut < KMSBufferJournal::kMagic.size()) {
            EXPECT_THROW(open(), KMSException);
            continue;
        }
        // `whole` counts the records whose end lies at or before the cut.
        std::size_t whole = 0;
        while (whole < journal.recordEnds.size() && journal.recordEnds[whole] <= cut)
            ++whole;
        // A cut is torn when there are bytes past the magic that do not end on a record boundary.
        // For example, cut = recordEnds[1] gives whole = 2 and no tear, while cut = recordEnds[1]
        // + 1 gives whole = 2 and a tear.
        const bool torn = cut != KMSBufferJournal::kMagic.size() &&
                          (whole == 0 || journal.recordEnds[whole - 1] != cut);
        const LogCapture log;
        auto buffer = open();
        EXPECT_EQ(entryTexts(buffer->entries()), journal.states[whole]);
        EXPECT_EQ(log.contains("dropped"), torn);
        // The next change starts from a clean file.
        buffer->push(numbered(9));
        auto expected = journal.states[whole];
        expected.emplace_back(R"({"n":9})", 1'000'009);
        buffer.reset();
        const LogCapture quiet;
        EXPECT_EQ(entryTexts(open()->entries()), expected);
        EXPECT_FALSE(quiet.contains("dropped"));
    }
}

TEST_F(KMSBufferJournalTest, ADamagedRecordInTheMiddleLosesOnlyThatRecord) {
    const SmallJournal journal = makeSmallJournal();
    // Damage the second push (n = 2): its header, then its payload.
    const std::size_t start = journal.recordEnds[0];
    // Three bit flips at different positions inside the second record; each is tried on a fresh
    // copy.
    for (const std::size_t offset : {start + 1, start + 5, journal.recordEnds[1] - 2}) {
        SCOPED_TRACE("damaged at " + std::to_string(offset));
        std::string bytes = journal.bytes;
        // XOR with 0x40 flips a single bit.
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x40);
        const auto contents = KMSBufferJournal::parse(bytes);
        ASSERT_TRUE(contents.has_value());
        EXPECT_EQ(contents->recordOffsets.size(), journal.recordEnds.size() - 1);
        EXPECT_EQ(contents->damagedSpans, 1u);
        // The damaged span covers the whole second record, from its start to its end.
        EXPECT_EQ(contents->damagedBytes, journal.recordEnds[1] - start);
        // The pop that followed now takes n = 1; the rest replays as written.
        EXPECT_EQ(entryTexts(contents->entries), journal.states.back());
    }
}

TEST_F(KMSBufferJournalTest, GarbageBetweenRecordsIsSkipped) {
    const SmallJournal journal = makeSmallJournal();
    std::string bytes = journal.bytes;
    // Foreign bytes are inserted after the third record. Parsing skips them and still finds every
    // record.
    bytes.insert(journal.recordEnds[2], "\xC1\xF5 not a record at all \xC1");
    const auto contents = KMSBufferJournal::parse(bytes);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->recordOffsets.size(), journal.recordEnds.size());
    EXPECT_EQ(entryTexts(contents->entries), journal.states.back());
}

// The kill test: a child process pushes, pops and clears (compacting
// often) and is killed with SIGKILL at a random point. The file must then
// read back as the list before or after the change in progress.
struct Operation {
    enum Kind { Push, Pop, Clear } kind;
    int n;
};

std::vector<Operation> randomOperations(std::mt19937& random, int count) {
    std::vector<Operation> operations;
    for (int n = 0; n < count; ++n) {
        // Rolls 0–64 push (65%), 65–97 pop (33%) and 98–99 clear (2%).
        const int roll = static_cast<int>(random() % 100);
        operations.push_back({roll < 65   ? Operation::Push
                              : roll < 98 ? Operation::Pop
                                          : Operation::Clear,
                              n});
    }
    return operations;
}

// The child's buffer and the model share this capacity.
constexpr std::int32_t kKillCapacity = 8;

std::vector<std::vector<EntryText>> modelStates(const std::vector<Operation>& operations) {
    std::deque<KMSBufferEntry> entries;
    // states[i] is the model's list after i operations, starting from empty.
    std::vector<std::vector<EntryText>> states = {{}};
    for (const auto& operation : operations) {
        switch (operation.kind) {
            case Operation::Push:
                while (entries.size() > static_cast<std::size_t>(kKillCapacity)) {
                    entries.pop_front();
                }
                entries.push_back(numbered(operation.n));
                break;
            case Operation::Pop:
                // A pop on an empty list does nothing, matching the child's size check before pop.
                if (!entries.empty()) entries.pop_front();
                break;
            case Operation::Clear:
                entries.clear();
                break;
        }
        states.push_back(entryTexts(entries));
    }
    return states;
}

[[noreturn]] void runChild(const std::filesystem::path& library,
                           const std::vector<Operation>& operations, int progress) {
    KMSPersistentRingBuffer buffer(kKillCapacity, ".spring",
                                   std::make_shared<KMSStandardComparator>(), library);
    buffer.setCompactionSlack(600);
    for (const auto& operation : operations) {
        switch (operation.kind) {
            case Operation::Push:
                buffer.push(numbered(operation.n));
                break;
            case Operation::Pop:
                if (buffer.size() > 0) buffer.pop();
                break;
            case Operation::Clear:
                buffer.clear();
                break;
        }
        // One byte per finished operation lets the parent count how far the child got.
        const char done = 1;
        // If the write fails the child exits with code 3, and the parent's WIFSIGNALED check then
        // fails.
        if (::write(progress, &done, 1) != 1) ::_exit(3);
    }
    // The child never ends on its own, so the kill is its only way out.
    while (true)
        ::pause();  // wait for the kill
}

TEST(KMSBufferJournalKill, AKilledWriterLeavesTheStateBeforeOrAfterTheChange) {
    const char* roundsSetting = std::getenv("ULVO_KILL_ROUNDS");
    // ULVO_KILL_ROUNDS overrides the default of 50 rounds; a non-numeric value gives 0 rounds
    // through atoi.
    const int rounds = roundsSetting ? std::atoi(roundsSetting) : 50;
    std::mt19937 random(std::random_device{}());
    constexpr int kOperations = 300;
    for (int round = 0; round < rounds; ++round) {
        // Each round's seed is traced, so a failing round can be replayed with the same operations
        // and kill point.
        const auto seed = random();
        SCOPED_TRACE("round " + std::to_string(round) + " seed " + std::to_string(seed));
        std::mt19937 roundRandom(seed);
        const auto operations = randomOperations(roundRandom, kOperations);
        const auto states = modelStates(operations);
        test::TemporaryDirectory library;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            runChild(library.path(), operations, pipe[1]);
        }
        ::close(pipe[1]);
        // Let the child get a random way in, then kill it mid-stride.
        const int target = static_cast<int>(roundRandom() % kOperations);
        int completed = 0;
        char byte = 0;
        // The loop stops early if the child is gone and read returns no byte.
        while (completed < target && ::read(pipe[0], &byte, 1) == 1)
            ++completed;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
        // Drains the bytes the child wrote before it died. The parent closed its write end, so
        // read hits end of file once the child is dead.
        while (::read(pipe[0], &byte, 1) == 1)
            ++completed;
        ::close(pipe[0]);

        KMSPersistentRingBuffer reopened(kKillCapacity, ".spring", nullptr, library.path());
        const auto found = entryTexts(reopened.entries());
        // "before" means the interrupted operation left no trace. "after" means it completed but
        // its progress byte was never sent; completed < kOperations keeps states[completed + 1] in
        // range.
        const bool before = found == states[completed];
        const bool after = completed < kOperations && found == states[completed + 1];
        EXPECT_TRUE(before || after) << "after " << completed << " operations";
    }
}

}  // namespace
}  // namespace ulvo
