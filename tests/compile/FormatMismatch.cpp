// Each FORMAT_CASE is a call whose arguments do not fit its format; the build
// of that case must fail. Case 0 fits and must build, so a failure of the
// others is the check's and not some other fault.
#include "platform/Exception.h"

#include <cstdint>
#include <string>

std::string Probe() {
#if FORMAT_CASE == 0
    return tessaline::Format("%s %d %ld %c %.*f %p %%", std::string("a"), 1, int64_t{2}, 'c', 2,
                             1.5, static_cast<const void*>(nullptr));
#elif FORMAT_CASE == 1
    return tessaline::Format("Port %s", 3); // a number for %s
#elif FORMAT_CASE == 2
    return tessaline::Format("Port %d", std::string("3")); // a string for %d
#elif FORMAT_CASE == 3
    return tessaline::Format("Port %d", int64_t{3}); // a 64-bit value for %d
#elif FORMAT_CASE == 4
    return tessaline::Format("Port %d of %d", 3); // too few arguments
#elif FORMAT_CASE == 5
    return tessaline::Format("Port %d", 3, 4); // too many arguments
#elif FORMAT_CASE == 6
    return tessaline::Format("Port %n", 3); // a conversion no message uses
#endif
}
