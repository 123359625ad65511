// When two ring-buffer entries count as the same: used to remove exactly
// the entry that was just delivered and to replace a repeated newest entry.
#pragma once

#include <cstdint>

#include "spring/KMSBufferObject.h"

namespace ulvo {

class KMSComparator {
  public:
    virtual ~KMSComparator() = default;
    // 0 when the entries count as the same, 1 otherwise.
    virtual std::int32_t compare(const KMSBufferObject& lh, const KMSBufferObject& rh) const = 0;
};

// The same entry (identity) with the same creation time. Spring uses this.
class KMSStandardComparator : public KMSComparator {
  public:
    std::int32_t compare(const KMSBufferObject& lh, const KMSBufferObject& rh) const override;
};

// Both values are lists whose second elements hold equal "uid" strings.
class KMSStreamComparator : public KMSComparator {
  public:
    std::int32_t compare(const KMSBufferObject& lh, const KMSBufferObject& rh) const override;
};

// Both values are dictionaries with equal "SURVEY_OPERATIONS" strings;
// otherwise as the standard comparator.
class KMSSurveyComparator : public KMSComparator {
  public:
    std::int32_t compare(const KMSBufferObject& lh, const KMSBufferObject& rh) const override;
};

}  // namespace ulvo
