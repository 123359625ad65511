/*
 * Tests a file-backed ring buffer of timestamped entries. Each test opens a buffer on a temporary
 * library folder and pushes, pops or clears entries. It then often opens a second instance on the
 * same file to check that the file holds what the live buffer holds. The shared helpers turn
 * entries into (JSON, create time) pairs so lists compare by value, and numbered(n) gives {"n":n}
 * created at 1,000,000 + n. Errors are matched by the exception's name and reason strings.
 */
#include "spring/KMSPersistentRingBuffer.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Files.h"
#include "platform/Log.h"
#include "spring/KMSException.h"
#include "spring/SpringTestSupport.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

using test::EntryText;
using test::entryTexts;
using test::numbered;

class KMSPersistentRingBufferTest : public ::testing::Test {
  protected:
    // Every buffer in a test uses the same library folder and ".spring" subfolder, so a later call
    // reads the file an earlier one wrote; the capacity is 1000 when not given.
    std::unique_ptr<KMSPersistentRingBuffer> open(std::int32_t size = 1000) {
        return std::make_unique<KMSPersistentRingBuffer>(
            size, ".spring", std::make_shared<KMSStandardComparator>(), library_.path());
    }
    // Where the buffer keeps its file under the library folder; tests read, cut or replace it
    // directly.
    std::filesystem::path file() const { return library_.path() / ".spring" / ".buffer.ser"; }

    test::TemporaryDirectory library_;
};

// Passes only if call throws a KMSException with exactly this name and reason; returning normally
// records a failure, and any other exception type escapes and fails the test.
template <typename Call>
void expectRaises(Call call, std::string_view name, std::string_view reason) {
    try {
        call();
        ADD_FAILURE() << "expected " << name;
    } catch (const KMSException& e) {
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.reason(), reason);
    }
}

// With capacity 2, four pushes leave three entries, n = 2, 3, 4: the buffer holds getSize() + 1
// entries and drops the oldest first, while size() counts what it holds.
TEST_F(KMSPersistentRingBufferTest, KeepsTheCapacityPlusOneNewestEntries) {
    auto buffer = open(2);
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(buffer->push(numbered(n)));
    const std::vector<EntryText> expected = {
        {R"({"n":2})", 1'000'002}, {R"({"n":3})", 1'000'003}, {R"({"n":4})", 1'000'004}};
    EXPECT_EQ(entryTexts(buffer->entries()), expected);
    EXPECT_EQ(buffer->size(), 3);
    EXPECT_EQ(buffer->getSize(), 2);
    // The file says the same.
    EXPECT_EQ(entryTexts(open(2)->entries()), expected);
}

// Pushing the very shared entry that is already newest replaces it instead of adding a copy, so
// size stays 2; isLast goes by identity here, so an equal but separately made entry is not last.
TEST_F(KMSPersistentRingBufferTest, ARepeatOfTheNewestEntryReplacesIt) {
    auto buffer = open();
    const auto first = numbered(1);
    const auto second = numbered(2);
    buffer->push(first);
    buffer->push(second);
    buffer->push(second);
    EXPECT_EQ(buffer->size(), 2);
    EXPECT_TRUE(buffer->isLast(second));
    EXPECT_FALSE(buffer->isLast(numbered(2)));  // equal but not the same entry
    buffer->push(first);                        // not the newest: appended again
    EXPECT_EQ(buffer->size(), 3);
    EXPECT_EQ(open()->size(), 3);
}

// pop(entry) removes the head only when it is that entry: popping the newer second returns null
// and leaves both in place.
TEST_F(KMSPersistentRingBufferTest, PopOfAnEntryRemovesOnlyTheMatchingHead) {
    auto buffer = open();
    const auto first = numbered(1);
    const auto second = numbered(2);
    buffer->push(first);
    buffer->push(second);
    EXPECT_EQ(buffer->pop(second), nullptr);
    EXPECT_EQ(buffer->size(), 2);
    EXPECT_EQ(buffer->peek(), first);
    EXPECT_EQ(buffer->pop(first), first);
    EXPECT_EQ(buffer->pop(), second);
    EXPECT_EQ(buffer->size(), 0);
    EXPECT_EQ(open()->size(), 0);
}

// An empty buffer makes peek and both pops raise; isLast on an empty buffer just answers false
// instead.
TEST_F(KMSPersistentRingBufferTest, RaisesTheNamedErrors) {
    auto buffer = open();
    expectRaises([&] { buffer->peek(); }, "NoSuchElementException", "queue is empty");
    expectRaises([&] { buffer->pop(); }, "NoSuchElementException", "queue is empty");
    expectRaises([&] { buffer->pop(numbered(1)); }, "NoSuchElementException", "queue is empty");
    expectRaises([&] { buffer->push(nullptr); }, "IllegalArgumentException", "parameter o is null");
    expectRaises([] { KMSBufferObject(Value(), 1); }, "NullPointerException",
                 "parameter obj is null");
    EXPECT_FALSE(buffer->isLast(numbered(1)));
}

// A value holding every kind (non-ASCII text, negative integer, real, flag, null, date, binary
// data, nested lists and dicts) and a negative create time must read back equal after reopening,
// oldest first.
TEST_F(KMSPersistentRingBufferTest, StartsWithTheFilesEntriesOldestFirstWithEveryValueKind) {
    const Value every = Value::dict({
        {"text", "ø and ~"},
        {"integer", -42},
        {"real", 2.5},
        {"flag", true},
        {"null", Value::null()},
        {"date", Date{1'800'000'000.5}},
        {"data", Data{0, 1, 0xC1, 0xF5}},
        {"list", Value::list({1, "two", Value::list({})})},
        {"nested", Value::dict({{"a", Value::dict({})}})},
    });
    {
        auto buffer = open();
        buffer->push(std::make_shared<const KMSBufferObject>(every, -5));
        buffer->push(numbered(7));
    }
    const auto entries = open()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->value(), every);
    EXPECT_EQ(entries[0]->createTime(), -5);
    EXPECT_EQ(entries[1]->value(), numbered(7)->value());
}

// Six entries written with capacity 10 are all read back under capacity 2; trimming waits for the
// next push, which keeps capacity + 1 = 3 entries, n = 5, 6, 7.
TEST_F(KMSPersistentRingBufferTest, EntriesBeyondASmallerCapacityStayUntilTheNextPush) {
    {
        auto buffer = open(10);
        for (int n = 1; n <= 6; ++n)
            buffer->push(numbered(n));
    }
    auto buffer = open(2);
    EXPECT_EQ(buffer->size(), 6);
    buffer->push(numbered(7));
    EXPECT_EQ(entryTexts(buffer->entries()), (std::vector<EntryText>{{R"({"n":5})", 1'000'005},
                                                                     {R"({"n":6})", 1'000'006},
                                                                     {R"({"n":7})", 1'000'007}}));
}

TEST_F(KMSPersistentRingBufferTest, ClearEmptiesTheFileToo) {
    auto buffer = open();
    buffer->push(numbered(1));
    buffer->clear();
    EXPECT_EQ(buffer->size(), 0);
    EXPECT_EQ(open()->size(), 0);
}

// 600 pushes with a pop on every third step would grow an append-only file without end; with 512
// bytes of slack the file must stay under 2048 bytes, and both the compacted file and the one
// writeBuffer rewrites must reopen to the same entries.
TEST_F(KMSPersistentRingBufferTest, CompactionKeepsTheFileBoundedAndTheContentsExact) {
    auto buffer = open(10);
    buffer->setCompactionSlack(512);
    std::size_t largest = 0;
    for (int n = 0; n < 600; ++n) {
        buffer->push(numbered(n));
        if (n % 3 == 0) buffer->pop();
        // Sampled after every step, so growth between compactions is caught.
        largest = std::max<std::size_t>(largest, std::filesystem::file_size(file()));
    }
    // Eleven live entries of about fifty bytes, plus the slack.
    EXPECT_LT(largest, 2048u);
    EXPECT_EQ(entryTexts(open(10)->entries()), entryTexts(buffer->entries()));
    buffer->writeBuffer();
    EXPECT_EQ(entryTexts(open(10)->entries()), entryTexts(buffer->entries()));
}

TEST_F(KMSPersistentRingBufferTest, AFileThatIsNotABufferFileRaisesOutOfCreation) {
    ASSERT_TRUE(files::writeAtomically(file(), "bplist00 an archive of another kind").ok());
    expectRaises([&] { open(); }, "InvalidBufferFileException",
                 "not a buffer file: " + file().string());
    // Nothing is overwritten.
    EXPECT_EQ(files::read(file()).value(), "bplist00 an archive of another kind");
}

// With a folder where the file was, the next push throws IOException and the entry is not kept in
// memory either, so size stays 1.
TEST_F(KMSPersistentRingBufferTest, AFailedWriteRaisesAndLeavesTheBufferUnchanged) {
    auto buffer = open();
    buffer->push(numbered(1));
    // The file's place is taken by a folder: neither appending nor
    // replacing the file can work.
    std::filesystem::remove(file());
    std::filesystem::create_directory(file());
    try {
        buffer->push(numbered(2));
        ADD_FAILURE() << "expected IOException";
    } catch (const KMSException& e) {
        EXPECT_EQ(e.name(), "IOException");
    }
    EXPECT_EQ(buffer->size(), 1);
}

// Cutting three bytes tears the second record: the static readEntries returns only the whole first
// record, logs "dropped", and leaves the shortened bytes on disk as they were.
TEST_F(KMSPersistentRingBufferTest, ReadEntriesDoesNotChangeADamagedFile) {
    {
        auto buffer = open();
        buffer->push(numbered(1));
        buffer->push(numbered(2));
    }
    auto bytes = files::read(file()).value();
    bytes.resize(bytes.size() - 3);  // a torn last record
    ASSERT_TRUE(files::writeAtomically(file(), bytes).ok());
    const LogCapture log;
    EXPECT_EQ(entryTexts(KMSPersistentRingBuffer::readEntries(file())),
              (std::vector<EntryText>{{R"({"n":1})", 1'000'001}}));
    EXPECT_TRUE(log.contains("dropped"));
    EXPECT_EQ(files::read(file()).value(), bytes);
}

// compare gives 0 when two entries count as the same and 1 otherwise: standard matches only the
// same object, streams matches lists whose second element has the same "uid" and rejects non-lists
// even against themselves, surveys matches equal SURVEY_OPERATIONS.
TEST(KMSComparator, TellsWhenTwoEntriesCountAsTheSame) {
    const auto entry = numbered(1);
    const auto stream = [](const char* uid) {
        return std::make_shared<const KMSBufferObject>(
            Value::list({"head", Value::dict({{"uid", uid}})}), 1);
    };
    const auto survey = [](const char* operations) {
        return std::make_shared<const KMSBufferObject>(
            Value::dict({{"SURVEY_OPERATIONS", operations}}), 1);
    };
    const KMSStandardComparator standard;
    const KMSStreamComparator streams;
    const KMSSurveyComparator surveys;
    EXPECT_EQ(standard.compare(*entry, *entry), 0);
    EXPECT_EQ(standard.compare(*entry, *numbered(1)), 1);
    EXPECT_EQ(streams.compare(*stream("a"), *stream("a")), 0);
    EXPECT_EQ(streams.compare(*stream("a"), *stream("b")), 1);
    EXPECT_EQ(streams.compare(*entry, *entry), 1);  // not lists
    EXPECT_EQ(surveys.compare(*survey("x"), *survey("x")), 0);
    EXPECT_EQ(surveys.compare(*survey("x"), *survey("y")), 1);
    EXPECT_EQ(surveys.compare(*entry, *entry), 0);  // falls back to identity
}

// Four threads push 250 entries each and try a pop on every even n; a pop on an empty buffer
// throws and is not counted. With capacity 100,000 nothing is trimmed, so exactly 1000 minus the
// counted pops must remain.
TEST(KMSPersistentRingBufferConcurrent, PushesAndPopsFromManyThreadsAllReachTheFile) {
    test::TemporaryDirectory library;
    KMSPersistentRingBuffer buffer(100'000, ".spring", std::make_shared<KMSStandardComparator>(),
                                   library.path());
    buffer.setCompactionSlack(4096);
    std::atomic<int> popped{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 250; ++n) {
                buffer.push(numbered(t * 1000 + n));
                if (n % 2 == 0) {
                    try {
                        buffer.pop();
                        ++popped;
                    } catch (const KMSException&) {
                    }
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(buffer.size(), 1000 - popped.load());
    // Reopened with no comparator, only to read the file and compare its order with the live
    // buffer.
    KMSPersistentRingBuffer reopened(100'000, ".spring", nullptr, library.path());
    EXPECT_EQ(entryTexts(reopened.entries()), entryTexts(buffer.entries()));
}

}  // namespace
}  // namespace ulvo
