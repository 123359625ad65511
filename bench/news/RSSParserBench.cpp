// Reading a 5 MB news feed (5,000 items with descriptions and dates): the
// feed reader against expat alone with empty handlers, on the same bytes fed
// in the same pieces. compare.py adds Python's feedparser on the same file
// and the peak memory of a streamed read, and prints the ratios.
//
//   bench_news [benchmark flags]         the benchmarks
//   bench_news --write-feed PATH         writes the generated feed
//   bench_news --peak-memory PATH        reads PATH in 64 KiB pieces and prints
//                                        {"bytes": N, "peakGrowth": N}
//   bench_news --read-once expat|reader  one read of the generated feed, for
//                                        an instruction count (instructions.py)
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/DateFormat.h"
#include "news/PubDateParser.h"
#include "news/RSSFeedReader.h"

namespace {

constexpr int kItems = 5000;
constexpr std::size_t kPiece = 64 * 1024;

std::string generateFeed() {
    // Publication dates an hour and a bit apart, written as a news site in
    // Norway writes them.
    const ulvo::DateFormatter dates(ulvo::PubDateParser::kPattern, ulvo::PubDateParser::kLocale,
                                    "Europe/Oslo");
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:wz=\"http://www.example.com/rss/wz/\">\n<channel>\n"
        "<title>Værnyheter</title>\n<link>http://news.example.com/</link>\n"
        "<description>Nyheter om været</description>\n";
    feed.reserve(5'300'000);
    for (int i = 0; i < kItems; ++i) {
        feed += fmt::format(
            "<item>\n"
            "  <title>Sak {0}: Snø, sludd og sterk vind i Nord-Norge</title>\n"
            "  <link>http://news.example.com/artikkel/{0}</link>\n"
            "  <guid isPermaLink=\"false\">artikkel-{0}</guid>\n"
            "  <pubDate>{1}</pubDate>\n"
            "  <dc:creator>Åse Ødegård</dc:creator>\n"
            "  <description>&lt;p&gt;Meteorologene varsler kraftig vind og store nedbørsmengder "
            "langs kysten fra Lofoten til Finnmark i løpet av natten. Det ventes stiv kuling, "
            "periodevis sterk kuling på utsatte steder, og snø ned mot havnivå i indre strøk. "
            "Vegvesenet ber bilister følge med på kolonnekjøring over fjellovergangene, og "
            "fergesamband kan bli innstilt. &lt;/p&gt;&lt;p&gt;Temperaturen faller til "
            "minus femten grader i Karasjok og Kautokeino, mens det blir mildere vær på "
            "Vestlandet med regn og opphold. Flomfaren er moderat i vassdragene rundt "
            "Bergen og Voss, og jordskredfaren er økt i bratte lier.&lt;/p&gt;&lt;img "
            "src=\"http://img.example.com/{0}.jpg\"/&gt;</description>\n"
            "  <wz:articleImg>http://img.example.com/artikkel/{0}.jpg</wz:articleImg>\n"
            "</item>\n",
            i, dates.format(ulvo::Date{1'733'476'500.0 - i * 4'000.0}));
    }
    feed += "</channel>\n</rss>\n";
    return feed;
}

const std::string& feed() {
    static const std::string generated = generateFeed();
    return generated;
}

void emptyStart(void*, const char*, const char**) {}
void emptyEnd(void*, const char*) {}
void emptyText(void*, const char*, int) {}

// One read of `document` by expat alone with handlers that do nothing (the
// limit), in the pieces an HTTP body arrives in. Not inlined, so that an
// instruction count can be taken of it alone (--read-once).
[[gnu::noinline]] bool readWithExpat(const std::string& document) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, &emptyStart, &emptyEnd);
    XML_SetCharacterDataHandler(parser, &emptyText);
    for (std::size_t at = 0; at < document.size(); at += kPiece) {
        const std::size_t length = std::min(kPiece, document.size() - at);
        XML_Parse(parser, document.data() + at, static_cast<int>(length), XML_FALSE);
    }
    const bool read = XML_Parse(parser, "", 0, XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return read;
}

// One read of `document` by the feed reader, items freed included.
[[gnu::noinline]] bool readWithReader(const std::string& document) {
    ulvo::RSSFeedReader reader;
    for (std::size_t at = 0; at < document.size(); at += kPiece) {
        reader.feed(std::string_view(document).substr(at, kPiece));
    }
    auto items = reader.finish();
    benchmark::DoNotOptimize(items);
    return items.hasValue() && items.value().size() == kItems && items.value()[0].pubDate;
}

void BM_ExpatEmptyHandlers(benchmark::State& state) {
    const std::string& document = feed();
    for (auto _ : state) {
        if (!readWithExpat(document)) state.SkipWithError("expat");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_ExpatEmptyHandlers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RSSFeedReader(benchmark::State& state) {
    const std::string& document = feed();
    for (auto _ : state) {
        if (!readWithReader(document)) state.SkipWithError("the feed did not read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_RSSFeedReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// Reads the file in pieces, as the HTTP body arrives, and reports how far
// the resident memory rose above where it stood before.
int measurePeakMemory(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 1;
    std::string piece(kPiece, '\0');
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // resets the peak (VmHWM) to the current size
    }
    const long before = statusKilobytes("VmRSS:");
    std::size_t bytes = 0;
    std::size_t count = 0;
    {
        ulvo::RSSFeedReader reader;
        while (file.read(piece.data(), static_cast<std::streamsize>(piece.size())) ||
               file.gcount() > 0) {
            const auto length = static_cast<std::size_t>(file.gcount());
            bytes += length;
            reader.feed(std::string_view(piece.data(), length));
        }
        const auto items = reader.finish();
        count = items.hasValue() ? items.value().size() : 0;
    }
    const long peak = statusKilobytes("VmHWM:");
    std::printf("{\"bytes\": %zu, \"items\": %zu, \"peakGrowth\": %ld}\n", bytes, count,
                (peak - before) * 1024);
    return count == kItems ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-feed") == 0) {
        std::ofstream out(argv[2], std::ios::binary);
        out << feed();
        return out ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return measurePeakMemory(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) {
        const std::string& document = feed();
        if (std::strcmp(argv[2], "expat") == 0) return readWithExpat(document) ? 0 : 1;
        if (std::strcmp(argv[2], "reader") == 0) return readWithReader(document) ? 0 : 1;
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
