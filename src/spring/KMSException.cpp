/*
 * Builds what() as "name: reason" and keeps both parts for name() and reason().
 */
#include "spring/KMSException.h"

namespace ulvo {

KMSException::KMSException(std::string_view name, std::string_view reason)
    : std::runtime_error(std::string(name) + ": " + std::string(reason)),
      name_(name),
      reason_(reason) {}

}  // namespace ulvo
