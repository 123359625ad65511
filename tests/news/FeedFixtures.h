// Feeds for the news tests: the fixture files and small documents built
// around a list of items.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/SourceTree.h"

namespace ulvo::test {

inline std::string readFixture(const std::string& name) {
    const auto path = sourceDirectory() / "tests/news/fixtures" / name;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// An RSS document whose channel holds `items` (raw XML).
inline std::string rssDocument(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n"
           "<title>Channel</title>\n" +
           items + "\n</channel></rss>\n";
}

}  // namespace ulvo::test
