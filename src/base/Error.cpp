/*
 * Joins domain, code and message into one line.
 */
#include "base/Error.h"

namespace ulvo {

std::string Error::describe() const {
    return domain + " " + std::to_string(code) + ": " + message;
}

}  // namespace ulvo
