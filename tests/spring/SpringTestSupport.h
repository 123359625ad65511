// Helpers shared by the Spring tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "spring/KMSBufferObject.h"

namespace ulvo::test {

// An entry as (value in JSON, creation time), for comparing lists.
using EntryText = std::pair<std::string, int>;

template <typename Entries>
std::vector<EntryText> entryTexts(const Entries& entries) {
    std::vector<EntryText> texts;
    for (const auto& entry : entries) {
        texts.emplace_back(json::encode(entry->value()), entry->createTime());
    }
    return texts;
}

inline KMSBufferEntry numbered(int n) {
    return std::make_shared<const KMSBufferObject>(Value::dict({{"n", n}}), 1'000'000 + n);
}

}  // namespace ulvo::test
