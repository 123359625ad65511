/*
 * Implements three comparators, each returning 0 for entries that count as the same and 1
 * otherwise. The standard one tests identity. The stream one compares the "uid" string in the
 * second element of two list values. The survey one compares the "SURVEY_OPERATIONS" strings of
 * two dictionaries and falls back to identity when either string is missing or they differ.
 */
#include "spring/KMSComparator.h"

namespace ulvo {

namespace {

constexpr std::int32_t kSame = 0;
constexpr std::int32_t kDifferent = 1;

// The string under `key` in a dictionary value, or nullptr.
const std::string* stringMember(const Value& dictionary, std::string_view key) {
    if (!dictionary.isDictionary()) return nullptr;
    const auto& members = *dictionary.asDictionary();
    const auto it = members.find(key);
    return it == members.end() ? nullptr : it->second.asString();
}

}  // namespace

std::int32_t KMSStandardComparator::compare(const KMSBufferObject& lh,
                                            const KMSBufferObject& rh) const {
    // Identity already implies equal creation times, so in effect this is an address comparison of
    // the two objects.
    return &lh == &rh && lh.createTime() == rh.createTime() ? kSame : kDifferent;
}

std::int32_t KMSStreamComparator::compare(const KMSBufferObject& lh,
                                          const KMSBufferObject& rh) const {
    if (!lh.value().isArray() || !rh.value().isArray()) return kDifferent;
    const std::string* left = stringMember(lh.value()[std::size_t{1}], "uid");
    const std::string* right = stringMember(rh.value()[std::size_t{1}], "uid");
    return left && right && *left == *right ? kSame : kDifferent;
}

std::int32_t KMSSurveyComparator::compare(const KMSBufferObject& lh,
                                          const KMSBufferObject& rh) const {
    const std::string* left = stringMember(lh.value(), "SURVEY_OPERATIONS");
    const std::string* right = stringMember(rh.value(), "SURVEY_OPERATIONS");
    if (left && right && *left == *right) return kSame;
    return KMSStandardComparator().compare(lh, rh);
}

}  // namespace ulvo
